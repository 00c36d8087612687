import QtQuick
import QtQuick.Controls
import Korvanta

// A list that can always be pulled down to refresh: releasing it more than `threshold`
// pixels past the top emits refreshRequested(); `refreshing` shows the spinner until the
// owner clears it.
ListView {
    id: list
    property bool refreshing: false
    property real threshold: 64
    signal refreshRequested()
    boundsBehavior: Flickable.DragOverBounds
    clip: true
    // Short content must still scroll so that pulling works in every state.
    flickableDirection: Flickable.VerticalFlick

    onDragEnded: if (-contentY + originY > threshold && !refreshing) refreshRequested()

    BusyIndicator {
        objectName: "pullRefreshIndicator"
        parent: list
        anchors.horizontalCenter: parent.horizontalCenter
        y: list.refreshing ? 8 : Math.max(-40, -list.contentY + list.originY - 40)
        width: 32; height: 32
        running: list.refreshing || (-list.contentY + list.originY > 8)
        visible: running
        z: 10
    }
}
