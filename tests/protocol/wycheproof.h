#pragma once

#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "protocol/bytes.h"
#include "support/test_paths.h"

namespace qv::test {

inline Bytes fromHex(std::string_view hex) {
    if (hex.size() % 2 != 0)
        throw std::invalid_argument("odd hex length");
    Bytes out(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] =
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    return out;
}

inline Bytes hexField(const nlohmann::json& value) {
    return fromHex(value.get<std::string>());
}

// Wycheproof vectors are read from the tree's test data at run time; a missing
// file fails the test rather than skipping it.
inline nlohmann::json loadWycheproof(const std::string& name) {
    const std::string path = qv::test::sourcePath("tests/data/wycheproof/" + name);
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    return nlohmann::json::parse(in);
}

inline std::string describe(const nlohmann::json& test) {
    return "tcId " + std::to_string(test.at("tcId").get<int>()) + " (" +
           test.at("comment").get<std::string>() + ")";
}

}  // namespace qv::test
