import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

Label {
    Layout.fillWidth: true
    Layout.topMargin: 8
    Layout.leftMargin: 4
    font.pixelSize: 13
    font.weight: Font.DemiBold
    opacity: 0.7
    // Bound here: as a file's root this label does not follow a theme change on its own.
    color: Material.foreground
    Accessible.role: Accessible.Heading
}
