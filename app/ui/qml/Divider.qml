import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

Rectangle {
    Layout.fillWidth: true
    Layout.leftMargin: 16
    Layout.rightMargin: 16
    implicitHeight: 1
    color: Material.theme === Material.Dark ? "#2C323A" : "#E2E5EA"
}
