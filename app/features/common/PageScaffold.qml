import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// A screen with a title bar (optional back arrow, title, actions on the right) above its
// content. Actions go into `actions`; the content is the default property.
Page {
    id: page
    property bool showBack: false
    property bool backEnabled: true
    property alias actions: actionRow.data
    signal backRequested()
    background: Rectangle { color: App.theme.background }

    header: ToolBar {
        objectName: page.objectName + "-toolbar"
        height: 56
        background: Rectangle { color: App.theme.background }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: page.showBack ? 4 : 20
            anchors.rightMargin: 8
            spacing: 4
            IconButton {
                objectName: "backButton"
                visible: page.showBack
                enabled: page.backEnabled
                iconName: "arrow_back"
                onClicked: page.backRequested()
            }
            Label {
                textFormat: Text.PlainText
                text: page.title
                font.pixelSize: 22
                color: App.theme.onSurface
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Row { id: actionRow; spacing: 0 }
        }
    }
}
