import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One open point of the setup, with its one button.
RowLayout {
    id: item
    property string icon
    property string title
    // The colour of the card the row sits on.
    property color surface
    signal allow()

    Layout.fillWidth: true
    Layout.margins: 12
    spacing: 12

    Icon { symbol: item.icon; color: Material.foreground }
    Label {
        Layout.fillWidth: true
        text: item.title
        wrapMode: Text.Wrap
        // The row may size it for a narrower width first, two lines high;
        // one line then stays beside the button.
        verticalAlignment: Text.AlignVCenter
    }
    Button {
        text: qsTrId("allow")
        // A tonal button: the accent, softened over the card it sits on. Mixed
        // here rather than left translucent: the style showed a translucent
        // button colour grey-blue instead of over the card.
        Material.background: Qt.tint(item.surface,
                                     Qt.rgba(Material.accent.r, Material.accent.g, Material.accent.b, 0.16))
        Material.foreground: Material.accent
        Material.elevation: 0
        Accessible.name: item.title + ": " + text
        Accessible.onPressAction: clicked()
        onClicked: item.allow()
    }
}
