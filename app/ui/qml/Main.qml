import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The main window's content. Every text and decision comes from the models;
// this file only lays them out.
Rectangle {
    id: root
    required property QtObject mainScreen
    required property QtObject pairingPrompt
    required property QtObject updatePrompt
    required property QtObject colorScheme

    readonly property bool dark: colorScheme.dark
    Material.theme: dark ? Material.Dark : Material.Light
    Material.accent: dark ? "#6EA8FE" : "#1C5FD1"
    Material.foreground: dark ? "#E6E9EE" : "#1B1F24"
    color: dark ? "#15181C" : "#F4F6F9"
    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    function dotColor(kind) {
        if (kind === "green")
            return dark ? "#34C759" : "#1A6E30"
        if (kind === "amber")
            return dark ? "#FFB020" : "#855400"
        return Material.foreground
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            id: content
            x: 16
            y: 16
            width: scroll.availableWidth - 32
            spacing: 12
            // The window is as tall as its content, up to the screen's work area.
            onImplicitHeightChanged: root.mainScreen.contentHeightChanged(implicitHeight + 32)
            Component.onCompleted: root.mainScreen.contentHeightChanged(implicitHeight + 32)

            // Header
            RowLayout {
                spacing: 10
                Image {
                    source: "branding/qv_mark.png"
                    sourceSize.width: 32
                    sourceSize.height: 32
                    Accessible.ignored: true
                }
                Label {
                    textFormat: Text.StyledText
                    text: "<b>Quorlaven</b><font color=\"" + (root.dark ? "#9AA4B2" : "#6B7480")
                          + "\"> Host</font>"
                    font.pixelSize: 22
                    Accessible.role: Accessible.Heading
                    Accessible.name: "Quorlaven Host"
                }
            }

            // Status card
            Card {
                objectName: "statusCard"
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    spacing: 14
                    Rectangle {
                        objectName: "statusDot"
                        property string kind: root.mainScreen.dot
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 6
                        implicitWidth: 12
                        implicitHeight: 12
                        radius: 6
                        color: root.dotColor(kind)
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Label {
                            objectName: "statusTitle"
                            text: root.mainScreen.statusTitle
                            font.pixelSize: 20
                            font.weight: Font.DemiBold
                        }
                        Label {
                            objectName: "statusLine"
                            Layout.fillWidth: true
                            text: root.mainScreen.statusLine
                            horizontalAlignment: Text.AlignLeft
                            wrapMode: Text.Wrap
                            opacity: 0.8
                        }
                        Label {
                            objectName: "statusNotice"
                            Layout.fillWidth: true
                            visible: text.length > 0
                            text: root.mainScreen.notice
                            horizontalAlignment: Text.AlignLeft
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            // Setup
            SectionHeader {
                visible: root.mainScreen.setupNeeded
                text: qsTrId("setup")
            }
            Card {
                id: setupCard
                objectName: "setupCard"
                visible: root.mainScreen.setupNeeded
                SetupItem {
                    objectName: "lockRow"
                    surface: setupCard.color
                    visible: root.mainScreen.lockRowVisible
                    icon: "lock"
                    title: root.mainScreen.lockRowTitle
                    onAllow: root.mainScreen.installLockScreenService()
                }
                Divider {
                    visible: root.mainScreen.lockRowVisible && root.mainScreen.networkRowVisible
                }
                SetupItem {
                    objectName: "networkRow"
                    surface: setupCard.color
                    visible: root.mainScreen.networkRowVisible
                    icon: "network"
                    title: qsTrId("localNetwork")
                    onAllow: root.mainScreen.openLocalNetworkSettings()
                }
            }

            // Paired devices
            SectionHeader { text: qsTrId("pairedDevices") }
            Card {
                objectName: "devicesCard"
                Repeater {
                    model: root.mainScreen.devices
                    ColumnLayout {
                        required property int index
                        required property string deviceId
                        required property string name
                        required property string avatar
                        required property bool active
                        required property bool connected
                        required property string subtitle
                        Layout.fillWidth: true
                        spacing: 0
                        Divider { visible: index > 0 }
                        DeviceRow {
                            objectName: "deviceRow"
                            deviceId: parent.deviceId
                            name: parent.name
                            avatar: parent.avatar
                            active: parent.active
                            connected: parent.connected
                            subtitle: parent.subtitle
                            onDisconnectRequested: (id) => root.mainScreen.disconnectDevice(id)
                            onUnpairRequested: (id, name) => unpairDialog.ask(id, name)
                        }
                    }
                }
                RowLayout {
                    visible: root.mainScreen.devices.count === 0
                    Layout.fillWidth: true
                    Layout.margins: 16
                    spacing: 12
                    Icon { symbol: "link"; color: Material.foreground; opacity: 0.7 }
                    Label {
                        objectName: "noDevices"
                        Layout.fillWidth: true
                        text: qsTrId("noDevicesYet")
                        wrapMode: Text.Wrap
                        opacity: 0.8
                    }
                }
            }

            // Settings
            Card {
                objectName: "settingsCard"
                Layout.topMargin: 8
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 12
                    spacing: 12
                    Icon { symbol: "power"; color: Material.foreground }
                    Label {
                        Layout.fillWidth: true
                        text: qsTrId("startAtLogin")
                        wrapMode: Text.Wrap
                        // The row may size it for a narrower width first, two
                        // lines high; one line then stays beside the switch.
                        verticalAlignment: Text.AlignVCenter
                    }
                    Switch {
                        id: loginSwitch
                        objectName: "startAtLoginSwitch"
                        checked: root.mainScreen.launchAtLogin
                        Accessible.name: qsTrId("startAtLogin")
                        Accessible.onPressAction: { toggle(); toggled() }
                        onToggled: {
                            root.mainScreen.setLaunchAtLogin(checked)
                            checked = Qt.binding(() => root.mainScreen.launchAtLogin)
                        }
                    }
                }
                Divider { visible: root.mainScreen.adminSwitchVisible }
                RowLayout {
                    visible: root.mainScreen.adminSwitchVisible
                    Layout.fillWidth: true
                    Layout.margins: 12
                    spacing: 12
                    Icon { symbol: "admin"; color: Material.foreground; Layout.alignment: Qt.AlignTop }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: qsTrId("adminAppsAndPrompts")
                            wrapMode: Text.Wrap
                        }
                        Label {
                            Layout.fillWidth: true
                            text: qsTrId("adminAppsExplanation")
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            opacity: 0.7
                        }
                    }
                    Switch {
                        objectName: "adminSwitch"
                        checked: root.mainScreen.adminControl
                        Accessible.name: qsTrId("adminAppsAndPrompts")
                        Accessible.description: qsTrId("adminAppsExplanation")
                        Accessible.onPressAction: { toggle(); toggled() }
                        onToggled: {
                            root.mainScreen.setAdminControl(checked)
                            checked = Qt.binding(() => root.mainScreen.adminControl)
                        }
                    }
                }
            }

            Label {
                objectName: "versionLine"
                visible: text !== ""
                Layout.alignment: Qt.AlignHCenter
                text: root.mainScreen.versionText
                font.pixelSize: 12
                opacity: 0.6
            }
        }
    }

    // Dialogs live on the window's overlay, outside this item: they take its colours explicitly.
    UnpairDialog {
        id: unpairDialog
        parent: Overlay.overlay
        Material.theme: root.Material.theme
        Material.accent: root.Material.accent
        Material.foreground: root.Material.foreground
        onConfirmed: (id) => root.mainScreen.unpairDevice(id)
    }

    PairingPromptDialog {
        parent: Overlay.overlay
        Material.theme: root.Material.theme
        Material.accent: root.Material.accent
        Material.foreground: root.Material.foreground
        prompt: root.pairingPrompt
    }

    UpdateDialog {
        parent: Overlay.overlay
        Material.theme: root.Material.theme
        Material.accent: root.Material.accent
        Material.foreground: root.Material.foreground
        prompt: root.updatePrompt
    }

    // The updater's short notices, at the bottom of the window for a few seconds.
    Rectangle {
        objectName: "updateNotice"
        visible: root.updatePrompt.notice !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(noticeText.implicitWidth + 32, root.width - 32)
        height: noticeText.implicitHeight + 20
        radius: 6
        color: root.dark ? "#E6E9EE" : "#2B3038"
        Label {
            id: noticeText
            anchors.fill: parent
            anchors.margins: 10
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            text: root.updatePrompt.notice
            color: root.dark ? "#15181C" : "#FFFFFF"
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
