pragma Singleton
import QtQuick

// The six navigation items of the main shell, in order. An item that is not selected
// draws its icon outlined, the selected one filled.
QtObject {
    readonly property var items: [
        { label: qsTr("首页"), icon: "home", selectedIcon: "home", name: "home" },
        { label: qsTr("变更地区"), icon: "public", selectedIcon: "public", name: "servers" },
        { label: qsTr("消息中心"), icon: "markunread", selectedIcon: "drafts", name: "messages" },
        { label: qsTr("推荐有奖"), icon: "card_giftcard", selectedIcon: "card_giftcard", name: "referral" },
        { label: qsTr("免费领会员"), icon: "casino", selectedIcon: "casino", name: "dailyprize" },
        { label: qsTr("设置"), icon: "settings", selectedIcon: "settings", name: "settings" }
    ]
}
