import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// A centred icon, title and explanation, with room for buttons below (default property).
ColumnLayout {
    property string iconName: "inbox"
    property string title
    property string text
    property bool busy: false
    default property alias buttons: buttonRow.data
    spacing: 10
    Icon {
        visible: !parent.busy
        name: parent.iconName
        size: 56
        color: App.theme.outline
        Layout.alignment: Qt.AlignHCenter
    }
    BusyIndicator {
        visible: parent.busy
        running: visible
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        textFormat: Text.PlainText
        text: parent.title
        font.pixelSize: 18
        font.weight: Font.Medium
        color: App.theme.onSurface
        horizontalAlignment: Text.AlignHCenter
        Layout.alignment: Qt.AlignHCenter
    }
    Label {
        textFormat: Text.PlainText
        visible: text !== ""
        text: parent.text
        color: App.theme.onSurfaceVariant
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Layout.maximumWidth: 420
        Layout.alignment: Qt.AlignHCenter
    }
    Row {
        id: buttonRow
        spacing: 8
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 6
    }
}
