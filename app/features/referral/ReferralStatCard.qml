import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// A caption, a large number and its unit.
AppCard {
    id: card
    property string caption
    property string value
    property string unit
    property string valueName
    implicitHeight: content.implicitHeight + 28
    ColumnLayout {
        id: content
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
        spacing: 4
        Label {
            textFormat: Text.PlainText
            text: card.caption
            font.pixelSize: 12
            color: App.theme.onSurfaceVariant
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Label {
            textFormat: Text.PlainText
            objectName: card.valueName
            text: card.value
            font.pixelSize: 24
            font.weight: Font.Bold
            color: App.theme.onSurface
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 14
            Layout.fillWidth: true
        }
        Label {
            textFormat: Text.PlainText
            text: card.unit
            font.pixelSize: 12
            color: App.theme.onSurfaceVariant
        }
    }
}
