import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Asks the person at the PC to compare the code and allow or deny the device.
// Only the buttons (or Escape, which denies) close it; the host withdrawing
// the request closes it too.
Dialog {
    id: dialog
    required property QtObject prompt

    objectName: "pairingPrompt"
    modal: true
    // The same dimming in both colour schemes: the page behind steps back.
    Overlay.modal: Rectangle { color: "#99000000" }
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 32 : 380, 380)
    visible: prompt.open

    function decide(allow) { prompt.decide(allow) }
    // The safe answer has the focus: Enter alone never allows a device.
    onOpened: denyButton.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 12
        focus: true
        Keys.onEscapePressed: dialog.decide(false)

        Icon {
            Layout.alignment: Qt.AlignHCenter
            symbol: "link"
            color: Material.accent
            sourceSize.width: 32
            sourceSize.height: 32
        }
        Label {
            objectName: "promptTitle"
            Layout.fillWidth: true
            text: dialog.prompt.title
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        Label {
            Layout.fillWidth: true
            text: dialog.prompt.explanation
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        // The code reads left to right in every language.
        RowLayout {
            objectName: "promptCode"
            Layout.alignment: Qt.AlignHCenter
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true
            spacing: 12
            Accessible.role: Accessible.StaticText
            Accessible.name: dialog.prompt.firstDigits + " " + dialog.prompt.lastDigits
            Repeater {
                model: [dialog.prompt.firstDigits, dialog.prompt.lastDigits]
                RowLayout {
                    required property string modelData
                    spacing: 6
                    Repeater {
                        model: modelData.split("")
                        Rectangle {
                            required property string modelData
                            implicitWidth: 40
                            implicitHeight: 52
                            radius: 8
                            color: Material.theme === Material.Dark ? "#2C323A" : "#EEF1F5"
                            Label {
                                anchors.centerIn: parent
                                text: modelData
                                font.pixelSize: 28
                                font.weight: Font.Bold
                                font.family: "DejaVu Sans Mono"
                            }
                        }
                    }
                }
            }
        }
        Label {
            objectName: "promptAddress"
            Layout.fillWidth: true
            text: dialog.prompt.address
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 12
            opacity: 0.7
        }
        RowLayout {
            Layout.fillWidth: true
            Button {
                id: denyButton
                objectName: "denyButton"
                text: qsTrId("deny")
                flat: true
                focus: true
                Accessible.name: text
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: dialog.decide(false)
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "allowButton"
                text: qsTrId("allow")
                highlighted: true
                Accessible.name: text
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: dialog.decide(true)
            }
        }
    }
}
