import QtQuick
import Korvanta

// Shows the screen of the router's current location: inside the main shell for the
// shell's routes, full-window otherwise. Screens load by URL when first shown, so start-up
// compiles and creates only the screen on display.
Item {
    id: view
    readonly property string path: App.router.path

    function pageUrl(path) {
        switch (path) {
        case "/": return Qt.resolvedUrl("../home/HomePage.qml")
        case "/servers": return Qt.resolvedUrl("../servers/ServersPage.qml")
        case "/subscriptions": return Qt.resolvedUrl("../subscription/SubscriptionsPage.qml")
        case "/settings": return Qt.resolvedUrl("../settings/SettingsPage.qml")
        case "/messages": return Qt.resolvedUrl("../messages/MessagesPage.qml")
        case "/referral": return Qt.resolvedUrl("../referral/ReferralPage.qml")
        case "/dailyprize": return Qt.resolvedUrl("../dailyprize/DailyPrizePage.qml")
        case "/statistics": return Qt.resolvedUrl("../statistics/StatisticsPage.qml")
        case "/logs": return Qt.resolvedUrl("../logs/LogsPage.qml")
        case "/login": return Qt.resolvedUrl("../auth/LoginPage.qml")
        case "/register": return Qt.resolvedUrl("../auth/RegisterPage.qml")
        case "/membership": return Qt.resolvedUrl("../membership/MembershipPage.qml")
        }
        return Qt.resolvedUrl("../home/HomePage.qml")
    }

    Loader {
        anchors.fill: parent
        active: App.router.insideShell
        sourceComponent: MainShell { page: view.pageUrl(view.path) }
    }

    Loader {
        anchors.fill: parent
        active: !App.router.insideShell
        source: active ? view.pageUrl(view.path) : ""
    }
}
