import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Label {
    Layout.fillWidth: true
    Layout.topMargin: 8
    Layout.leftMargin: 4
    font.pixelSize: 13
    font.weight: Font.DemiBold
    opacity: 0.7
    Accessible.role: Accessible.Heading
}
