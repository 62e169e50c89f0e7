#pragma once

#include <QStringDecoder>
#include <string_view>

namespace qv {

// A device's UTF-8 text as it was sent: malformed sequences, a cut-off one
// at the end included, become replacement characters, and a leading
// byte-order mark stays the character it is (QString::fromUtf8 would drop
// it, changing a password or a field's text).
inline QString textFromDevice(std::string_view utf8) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

}  // namespace qv
