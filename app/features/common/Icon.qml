import QtQuick
import Korvanta

// A Material icon by its ligature name ("home", "bolt", …) from the Material Icons font,
// filled or outlined.
Text {
    textFormat: Text.PlainText
    property string name
    property real size: 24
    property bool outlined: false
    text: name
    font.family: outlined ? App.theme.outlinedIconFont : App.theme.iconFont
    font.pixelSize: size
    color: App.theme.onSurfaceVariant
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
