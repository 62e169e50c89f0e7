#pragma once

#include <QObject>
#include <memory>

namespace qv {

// Qt objects may still have events queued when their owner lets go of them.
struct DeleteLater {
    void operator()(QObject* object) const {
        if (object)
            object->deleteLater();
    }
};

template <typename T>
using QtOwned = std::unique_ptr<T, DeleteLater>;

}  // namespace qv
