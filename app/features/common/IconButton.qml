import QtQuick
import QtQuick.Controls
import Korvanta

// A round tool button showing one icon, with an optional tooltip.
ToolButton {
    id: button
    property string iconName
    property string tip
    property color iconColor: App.theme.onSurfaceVariant
    property real iconSize: 22
    contentItem: Icon {
        name: button.iconName
        size: button.iconSize
        color: button.iconColor
        opacity: button.enabled ? 1 : 0.38
    }
    ToolTip.visible: tip !== "" && hovered
    ToolTip.text: tip
    ToolTip.delay: 500
}
