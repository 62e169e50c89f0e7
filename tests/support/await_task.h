#pragma once

#include <gtest/gtest.h>

#include <QCoroTask>
#include <chrono>
#include <exception>
#include <optional>

#include "support/event_loop.h"

namespace qv::test {

// Runs a coroutine to completion on the test's event loop; rethrows its error.
template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds within = std::chrono::seconds(5)) {
    std::optional<T> result;
    std::exception_ptr error;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    };
    auto running = runner();
    EXPECT_TRUE(runUntil([&] { return result || error; }, within));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<> task, std::chrono::milliseconds within = std::chrono::seconds(5)) {
    bool done = false;
    std::exception_ptr error;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    EXPECT_TRUE(runUntil([&] { return done; }, within));
    if (error)
        std::rethrow_exception(error);
}

}  // namespace qv::test
