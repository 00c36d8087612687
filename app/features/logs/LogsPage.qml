import QtQuick
import QtQuick.Controls
import Korvanta

// The run log: this run's lines in monospace, newest last, with copy and clear.
PageScaffold {
    id: page
    objectName: "logsPage"
    title: qsTr("运行日志")

    LogsViewModel { id: vm }

    actions: [
        IconButton {
            objectName: "logsCopy"
            iconName: "content_copy"
            tip: qsTr("复制全部")
            onClicked: vm.copyAll()
        },
        IconButton {
            objectName: "logsClear"
            iconName: "delete"
            tip: qsTr("清空")
            onClicked: vm.clear()
        }
    ]

    EmptyState {
        objectName: "logsEmpty"
        visible: vm.lines.length === 0
        anchors.centerIn: parent
        iconName: "article"
        title: qsTr("暂无日志")
    }

    ListView {
        id: list
        objectName: "logsList"
        visible: vm.lines.length > 0
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 12
        anchors.bottomMargin: 8
        clip: true
        model: vm.lines
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        // Follow new lines while the view is at the end.
        onCountChanged: if (atYEnd || count < 2) Qt.callLater(positionViewAtEnd)
        delegate: Text {
            required property string modelData
            width: list.width - 12
            text: modelData
            font.family: App.theme.monoFamily
            font.pixelSize: 12
            color: App.theme.onSurface
            wrapMode: Text.WrapAnywhere
            textFormat: Text.PlainText
            topPadding: 1
            bottomPadding: 1
        }
    }
}
