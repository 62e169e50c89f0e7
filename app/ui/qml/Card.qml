import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts

// A rounded panel that holds one group of rows.
Rectangle {
    default property alias rows: column.data
    Layout.fillWidth: true
    implicitHeight: column.implicitHeight
    radius: 12
    color: Material.theme === Material.Dark ? "#1F2329" : "#FFFFFF"
    border.color: Material.theme === Material.Dark ? "#2C323A" : "#E2E5EA"

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0
    }
}
