import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// Traffic statistics: the current connection, the daily history as bars and the
// per-node totals, in one scrolling column of cards.
PageScaffold {
    id: page
    objectName: "statisticsPage"
    title: qsTr("流量统计")

    StatisticsViewModel { id: vm }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: Math.min(860, parent.width - 40)
            x: (parent.width - width) / 2
            y: 8
            spacing: 16

            AppCard {
                objectName: "statisticsCurrent"
                width: parent.width
                height: currentRow.implicitHeight + 2 * padding
                RowLayout {
                    id: currentRow
                    anchors.fill: parent
                    anchors.margins: parent.padding
                    spacing: 16
                    ColumnLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        Label {
                            textFormat: Text.PlainText
                            text: qsTr("本次连接")
                            color: App.theme.onSurfaceVariant
                            font.pixelSize: 14
                        }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "statisticsDuration"
                            text: vm.duration
                            color: App.theme.onSurface
                            font.pixelSize: 32
                            font.weight: Font.Medium
                        }
                    }
                    ColumnLayout {
                        spacing: 6
                        Layout.fillWidth: false
                        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        RowLayout {
                            spacing: 6
                            Layout.alignment: Qt.AlignRight
                            Icon { name: "arrow_downward"; size: 18; color: "#2E7D32" }
                            Label {
                                textFormat: Text.PlainText
                                objectName: "statisticsBytesIn"
                                text: vm.bytesIn
                                color: App.theme.onSurface
                                font.pixelSize: 15
                            }
                        }
                        RowLayout {
                            spacing: 6
                            Layout.alignment: Qt.AlignRight
                            Icon { name: "arrow_upward"; size: 18; color: "#EF6C00" }
                            Label {
                                textFormat: Text.PlainText
                                objectName: "statisticsBytesOut"
                                text: vm.bytesOut
                                color: App.theme.onSurface
                                font.pixelSize: 15
                            }
                        }
                    }
                }
            }

            AppCard {
                width: parent.width
                height: historyColumn.implicitHeight + 2 * padding
                Column {
                    id: historyColumn
                    x: parent.padding
                    y: parent.padding
                    width: parent.width - 2 * parent.padding
                    spacing: 12
                    Label {
                        textFormat: Text.PlainText
                        text: qsTr("历史曲线")
                        color: App.theme.onSurface
                        font.pixelSize: 16
                        font.weight: Font.Medium
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "statisticsHistoryEmpty"
                        visible: vm.historyEmpty
                        text: qsTr("暂无历史")
                        color: App.theme.onSurfaceVariant
                    }
                    StatisticsBarChart {
                        objectName: "statisticsChart"
                        visible: !vm.historyEmpty
                        width: parent.width
                        height: 200
                        bars: vm.bars
                        slotCount: vm.slotCount
                        maxValue: vm.chartMax
                    }
                }
            }

            AppCard {
                width: parent.width
                height: serverColumn.implicitHeight + 2 * padding
                Column {
                    id: serverColumn
                    x: parent.padding
                    y: parent.padding
                    width: parent.width - 2 * parent.padding
                    spacing: 4
                    Label {
                        textFormat: Text.PlainText
                        text: qsTr("各节点流量")
                        color: App.theme.onSurface
                        font.pixelSize: 16
                        font.weight: Font.Medium
                        bottomPadding: 6
                    }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "statisticsServersEmpty"
                        visible: vm.servers.length === 0
                        text: qsTr("暂无记录")
                        color: App.theme.onSurfaceVariant
                    }
                    Repeater {
                        model: vm.servers
                        RowLayout {
                            required property var modelData
                            required property int index
                            objectName: "statisticsServer-" + index
                            width: serverColumn.width
                            spacing: 12
                            ColumnLayout {
                                spacing: 2
                                Layout.fillWidth: true
                                Layout.topMargin: 6
                                Layout.bottomMargin: 6
                                Label {
                                    textFormat: Text.PlainText
                                    text: modelData.title
                                    color: App.theme.onSurface
                                    font.pixelSize: 15
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                                Label {
                                    textFormat: Text.PlainText
                                    text: modelData.subtitle
                                    color: App.theme.onSurfaceVariant
                                    font.pixelSize: 12
                                }
                            }
                            Label {
                                textFormat: Text.PlainText
                                objectName: "statisticsServerTotal-" + index
                                text: modelData.total
                                color: App.theme.primary
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                            }
                        }
                    }
                }
            }
        }
    }
}
