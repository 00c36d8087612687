import QtQuick
import QtQuick.Controls
import Korvanta

// One cell of the slot machine; the prize cell is larger and emphasised.
Rectangle {
    id: cell
    property string label
    property bool prizeCell: false
    property string labelName
    width: prizeCell ? 120 : 76
    height: prizeCell ? 92 : 68
    radius: 14
    color: prizeCell ? App.theme.surface : App.alpha(App.theme.surface, 0.7)
    border.width: prizeCell ? 2 : 1
    border.color: prizeCell ? App.theme.primary : App.theme.outlineVariant
    Label {
        textFormat: Text.PlainText
        objectName: cell.labelName
        anchors.centerIn: parent
        text: cell.label
        font.pixelSize: cell.prizeCell ? 24 : 16
        font.weight: cell.prizeCell ? Font.Bold : Font.Medium
        color: cell.prizeCell ? App.theme.primary : App.theme.onSurfaceVariant
    }
}
