import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// A picker sheet: a title and one SettingsChoiceRow per choice, the current one marked.
// Choices are maps with a value under `valueRole`, a "title" and an optional "subtitle".
// objectNames: `name` + "Sheet" for the list, `name` + "-" + value for each choice.
BottomSheet {
    id: sheet
    property string name
    property string title
    property var choices: []
    property string valueRole: "mode"
    property string current
    signal chosen(string value)
    parent: Overlay.overlay

    ColumnLayout {
        objectName: sheet.name + "Sheet"
        width: parent.width - 40
        spacing: 4
        Label {
            textFormat: Text.PlainText
            text: sheet.title
            font.pixelSize: 18
            font.weight: Font.Medium
            color: App.theme.onSurface
            Layout.bottomMargin: 4
        }
        Repeater {
            model: sheet.choices
            SettingsChoiceRow {
                required property var modelData
                readonly property string value: modelData[sheet.valueRole]
                objectName: sheet.name + "-" + value
                text: modelData.title
                subtitle: modelData.subtitle || ""
                current: value === sheet.current
                Layout.fillWidth: true
                onClicked: {
                    sheet.close()
                    sheet.chosen(value)
                }
            }
        }
    }
}
