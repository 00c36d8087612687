import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvanta

// The node list: search, continent chips, flat list or country groups, and the actions
// that measure, choose and fetch nodes.
PageScaffold {
    id: page
    objectName: "serversPage"
    title: qsTr("变更地区")

    ServersViewModel {
        id: vm
        onShareRequested: (title, link) => shareSheet.show(title, link, title)
    }

    QrShareSheet { id: shareSheet }

    actions: [
        // How 测速 measures; switches between the two on click.
        ToolButton {
            id: latencyMode
            objectName: "serversLatencyMode"
            readonly property bool real: vm.latencyMode === "real"
            enabled: vm.realLatencyAvailable
            implicitHeight: 40
            contentItem: Label {
                textFormat: Text.PlainText
                text: latencyMode.real ? qsTr("真实") : "TCP"
                font.pixelSize: 12
                font.weight: Font.Medium
                color: latencyMode.real ? App.theme.primary : App.theme.onSurfaceVariant
                opacity: latencyMode.enabled ? 1 : 0.38
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                leftPadding: 8
                rightPadding: 8
                background: Rectangle {
                    anchors.centerIn: parent
                    width: parent.width
                    height: 24
                    radius: 12
                    color: "transparent"
                    border.color: latencyMode.real ? App.theme.primary : App.theme.outlineVariant
                }
            }
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: !vm.realLatencyAvailable ? qsTr("未找到 Xray 核心，只能用 TCP 测速")
                        : latencyMode.real ? qsTr("真实延迟：经节点请求测试页（点按改为 TCP）")
                        : qsTr("TCP 延迟：连接节点端口（点按改为真实延迟）")
            onClicked: vm.setLatencyMode(latencyMode.real ? "tcp" : "real")
        },
        IconButton {
            objectName: "serversFastest"
            iconName: "bolt"
            tip: qsTr("测速并选择最快节点")
            enabled: !vm.busy && vm.hasNodes
            onClicked: vm.selectFastest()
        },
        IconButton {
            objectName: "serversSort"
            iconName: vm.sortByLatency ? "sort" : "sort_by_alpha"
            tip: vm.sortByLatency ? qsTr("按默认顺序") : qsTr("按延迟排序")
            iconColor: vm.sortByLatency ? App.theme.primary : App.theme.onSurfaceVariant
            onClicked: vm.toggleSort()
        },
        IconButton {
            objectName: "serversReload"
            iconName: "refresh"
            tip: qsTr("重新获取节点")
            enabled: !vm.busy
            onClicked: vm.reload()
        }
    ]

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 8

        TextField {
            id: search
            objectName: "serversSearch"
            placeholderText: qsTr("搜索节点（名称、地区或地址）")
            text: vm.query
            onTextChanged: vm.query = text
            leftPadding: 40
            rightPadding: clearButton.visible ? 44 : 12
            Layout.fillWidth: true
            Icon {
                name: "search"
                size: 20
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
            }
            IconButton {
                id: clearButton
                objectName: "serversSearchClear"
                visible: search.text !== ""
                iconName: "close"
                iconSize: 18
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                onClicked: vm.query = ""
            }
        }

        ListView {
            id: chips
            objectName: "serversChips"
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            model: vm.continents
            implicitHeight: 36
            Layout.fillWidth: true
            boundsBehavior: Flickable.StopAtBounds
            delegate: AbstractButton {
                id: chip
                required property string modelData
                required property int index
                readonly property bool chosen: index === vm.continentIndex
                objectName: "serversChip-" + index
                checkable: false
                implicitHeight: 32
                implicitWidth: chipLabel.implicitWidth + (chosen ? 40 : 24)
                background: Rectangle {
                    radius: 8
                    color: chip.chosen ? App.theme.secondaryContainer : "transparent"
                    border.color: chip.chosen ? App.theme.secondaryContainer : App.theme.outlineVariant
                }
                contentItem: Row {
                    spacing: 4
                    leftPadding: chip.chosen ? 8 : 12
                    Icon {
                        visible: chip.chosen
                        name: "check"
                        size: 16
                        color: App.theme.onSecondaryContainer
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Label {
                        textFormat: Text.PlainText
                        id: chipLabel
                        text: chip.modelData
                        color: chip.chosen ? App.theme.onSecondaryContainer : App.theme.onSurfaceVariant
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                onClicked: vm.selectContinent(index)
            }
        }

        ItemDelegate {
            id: entitlement
            objectName: "serversEntitlement"
            visible: vm.entitlementText !== ""
            Layout.fillWidth: true
            background: Rectangle {
                radius: 12
                color: App.alpha(App.theme.error, 0.10)
                border.color: App.alpha(App.theme.error, 0.35)
            }
            contentItem: RowLayout {
                spacing: 10
                Icon { name: "lock"; size: 20; color: App.theme.error }
                Label {
                    textFormat: Text.PlainText
                    objectName: "serversEntitlementText"
                    text: vm.entitlementText
                    color: App.theme.onSurface
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Label { textFormat: Text.PlainText; text: qsTr("去开通"); color: App.theme.error; font.weight: Font.DemiBold }
                Icon { name: "arrow_forward"; size: 18; color: App.theme.error }
            }
            onClicked: vm.openMembership()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: flatList
                objectName: "serversList"
                anchors.fill: parent
                visible: vm.flat && !vm.emptyVisible
                clip: true
                spacing: 4
                model: vm.flat ? vm.flatNodes : []
                ScrollBar.vertical: ScrollBar {}
                delegate: ServersNodeRow {
                    width: flatList.width
                    node: modelData
                    viewModel: vm
                }
            }

            ListView {
                id: groupList
                objectName: "serversGroups"
                anchors.fill: parent
                visible: !vm.flat && !vm.emptyVisible && !vm.continentEmpty
                clip: true
                spacing: 4
                model: vm.flat ? [] : vm.groups
                ScrollBar.vertical: ScrollBar {}
                delegate: ServersCountryGroup {
                    width: groupList.width
                    entry: modelData
                    viewModel: vm
                }
            }

            EmptyState {
                objectName: "serversContinentEmpty"
                visible: vm.continentEmpty
                anchors.centerIn: parent
                width: Math.min(parent.width, 420)
                iconName: "travel_explore"
                title: vm.continentEmptyTitle
                text: qsTr("试试切到「全部」查看其它地区的节点")
            }

            EmptyState {
                objectName: "serversEmpty"
                visible: vm.emptyVisible
                anchors.centerIn: parent
                width: Math.min(parent.width, 420)
                iconName: vm.hasNodes ? "search_off" : "cloud_off"
                title: vm.emptyTitle
                text: vm.emptyText
                busy: vm.emptyBusy
                Button {
                    objectName: "serversEmptyReload"
                    visible: !vm.reloading
                    text: qsTr("重新获取节点")
                    highlighted: true
                    onClicked: vm.reload()
                }
                Button {
                    objectName: "serversEmptyMembership"
                    visible: vm.showMembershipButton
                    text: qsTr("查看会员套餐")
                    flat: true
                    onClicked: vm.openMembership()
                }
            }
        }
    }
}
