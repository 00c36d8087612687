import QtQuick
import QtQuick.Controls
import Korvanta

// The forms' scrolling frame: the content (default property) in a column at most 420
// pixels wide, centred in the window when it fits, scrolling when the window is too low.
Flickable {
    id: frame
    default property alias content: column.data
    property real maxWidth: 420
    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 48)
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column
        width: Math.min(frame.maxWidth, frame.width - 48)
        x: (frame.width - width) / 2
        y: Math.max(24, (frame.height - implicitHeight) / 2)
        spacing: 16
    }
}
