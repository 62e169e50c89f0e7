#include "device/cli/window_viewing.h"

#include <QApplication>
#include <QTimer>
#include <iostream>

#include "device/video_decoder.h"
#include "device/window/viewer_window.h"

namespace qv::device::cli {

namespace {

using namespace std::chrono_literals;

// How long the stream is served before the window's events get their turn.
constexpr DeviceConnection::Millis kStreamTurn = 4ms;

}  // namespace

StreamViewer::Outcome watchInWindow(DeviceConnection& connection, StreamViewer& viewer,
                                    std::function<void(const DecodedPicture&)>& pictures,
                                    const std::function<bool()>& stopRequested) {
    int argc = 1;
    char name[] = "quorlaven-device";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    bool sendFailed = false;
    ViewerWindow window([&](InputMessage message) {
        if (sendFailed)
            return;
        try {
            connection.sendMessage(message.type, message.payload);
        } catch (const std::exception&) {
            // The stream's own turn reports the end of the connection.
            sendFailed = true;
        }
    });
    pictures = [&](const DecodedPicture& picture) {
        const Bytes rgb = toRgb(picture);
        window.setPicture(QImage(rgb.data(), picture.width, picture.height, picture.width * 3,
                                 QImage::Format_RGB888)
                              .copy());
    };

    StreamViewer::Outcome outcome = StreamViewer::Outcome::TimedOut;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, &application, [&] {
        outcome = viewer.runFor(kStreamTurn);
        if (outcome == StreamViewer::Outcome::Ended || stopRequested())
            application.quit();
    });
    turns.start(0);
    window.show();
    std::cout << "Showing the stream in a window; close it to stop." << std::endl;
    application.exec();
    pictures = nullptr;
    return outcome;
}

}  // namespace qv::device::cli
