import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Asks before a device is forgotten; only "Unpair" forgets it.
Dialog {
    id: dialog
    property string deviceId
    property string deviceName
    signal confirmed(string deviceId)

    objectName: "unpairDialog"
    modal: true
    // The same dimming in both colour schemes: the page behind steps back.
    Overlay.modal: Rectangle { color: "#99000000" }
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 32 : 380, 380)
    title: qsTrId("unpairDeviceQuestion").arg(deviceName)

    function ask(id, name) {
        deviceId = id
        deviceName = name
        open()
        cancelButton.forceActiveFocus()
    }

    contentItem: Label {
        // Wraps at the dialog's own width rather than growing it.
        width: dialog.availableWidth
        text: qsTrId("unpairDeviceExplanation").arg(dialog.deviceName)
        wrapMode: Text.Wrap
    }
    footer: DialogButtonBox {
        Button {
            id: cancelButton
            objectName: "cancelUnpairButton"
            text: qsTrId("cancel")
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            Accessible.name: text
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
        }
        Button {
            objectName: "confirmUnpairButton"
            text: qsTrId("unpair")
            highlighted: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            Accessible.name: text
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
        }
    }
    onAccepted: confirmed(deviceId)
}
