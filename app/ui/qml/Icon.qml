import QtQuick
import QtQuick.Controls.impl

// A one-colour icon from the icons folder, tinted to the text colour.
IconImage {
    property string symbol
    source: symbol ? "icons/" + symbol + ".svg" : ""
    sourceSize.width: 24
    sourceSize.height: 24
    Accessible.ignored: true
}
