import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One paired device: who it is, what it is doing, and what can be done to it.
RowLayout {
    id: row
    required property string deviceId
    required property string name
    required property string avatar
    required property bool active
    required property bool connected
    required property string subtitle
    signal disconnectRequested(string deviceId)
    signal unpairRequested(string deviceId, string name)

    Layout.fillWidth: true
    Layout.margins: 12
    spacing: 12

    Rectangle {
        implicitWidth: 40
        implicitHeight: 40
        radius: 20
        color: Qt.rgba(Material.accent.r, Material.accent.g, Material.accent.b, 0.15)
        Icon { anchors.centerIn: parent; symbol: row.avatar; color: Material.accent }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            Layout.fillWidth: true
            text: row.name
            // A name in Latin letters still starts at the reading side in Arabic.
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            font.weight: Font.DemiBold
        }
        RowLayout {
            spacing: 6
            Rectangle {
                visible: row.active
                implicitWidth: 8
                implicitHeight: 8
                radius: 4
                color: Material.accent
            }
            Label {
                objectName: "deviceSubtitle"
                text: row.subtitle
                font.pixelSize: 13
                color: row.active ? Material.accent : Material.foreground
                opacity: row.active ? 1 : 0.7
            }
        }
    }
    Button {
        objectName: "disconnectButton"
        visible: row.active
        flat: true
        text: qsTrId("disconnect")
        Accessible.name: text + " " + row.name
        Accessible.onPressAction: clicked()
        onClicked: row.disconnectRequested(row.deviceId)
    }
    ToolButton {
        objectName: "deviceMenuButton"
        icon.source: "icons/more.svg"
        Accessible.name: row.name
        Accessible.description: qsTrId("unpair")
        Accessible.onPressAction: clicked()
        onClicked: menu.open()
        Menu {
            id: menu
            objectName: "deviceMenu"
            // Kept inside the window, which is only as tall as its content:
            // the last row's menu would otherwise be cut off at the bottom.
            margins: 8
            y: parent.height
            // Any connection, watching or not, can be closed from here.
            MenuItem {
                objectName: "disconnectMenuItem"
                visible: row.connected
                height: visible ? implicitHeight : 0
                text: qsTrId("disconnect")
                Accessible.onPressAction: triggered()
                onTriggered: row.disconnectRequested(row.deviceId)
            }
            MenuItem {
                objectName: "unpairMenuItem"
                text: qsTrId("unpair")
                Accessible.onPressAction: triggered()
                onTriggered: row.unpairRequested(row.deviceId, row.name)
            }
        }
    }
}
