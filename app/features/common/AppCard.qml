import QtQuick
import Korvanta

// A flat card with rounded corners.
Rectangle {
    property real padding: 16
    radius: 12
    color: App.theme.surfaceContainer
    border.width: 0
}
