import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Asks whether to install a newer build; only "Install" downloads it.
Dialog {
    id: dialog
    required property QtObject prompt

    objectName: "updateDialog"
    modal: true
    // The same dimming in both colour schemes: the page behind steps back.
    Overlay.modal: Rectangle { color: "#99000000" }
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 32 : 380, 380)
    visible: prompt.open
    title: prompt.title
    onOpened: laterButton.forceActiveFocus()

    // The title wraps: a long version line or a longer language must not be
    // cut off, as the default header would do.
    header: Label {
        text: dialog.title
        wrapMode: Text.Wrap
        font.bold: true
        font.pixelSize: 18
        padding: 24
        bottomPadding: 0
    }

    // A layout wraps the text at the dialog's own width rather than growing
    // it, without the label's height feeding back into that width.
    contentItem: ColumnLayout {
        Label {
            Layout.fillWidth: true
            text: dialog.prompt.explanation
            wrapMode: Text.Wrap
            Keys.onEscapePressed: dialog.prompt.answer(false)
        }
    }
    footer: DialogButtonBox {
        Button {
            id: laterButton
            objectName: "laterButton"
            text: qsTrId("later")
            flat: true
            Accessible.name: text
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
            Keys.onEscapePressed: clicked()
            onClicked: dialog.prompt.answer(false)
        }
        Button {
            objectName: "installButton"
            text: qsTrId("install")
            highlighted: true
            Accessible.name: text
            Accessible.onPressAction: clicked()
            Keys.onReturnPressed: clicked()
            onClicked: dialog.prompt.answer(true)
        }
    }
}
