import QtQuick
import Korvanta

// Shows the screen of the router's current location: inside the main shell for the
// shell's routes, full-window otherwise.
Item {
    id: view
    readonly property string path: App.router.path

    function pageFor(path) {
        switch (path) {
        case "/": return homePage
        case "/servers": return serversPage
        case "/subscriptions": return subscriptionsPage
        case "/settings": return settingsPage
        case "/messages": return messagesPage
        case "/referral": return referralPage
        case "/dailyprize": return dailyPrizePage
        case "/statistics": return statisticsPage
        case "/logs": return logsPage
        case "/login": return loginPage
        case "/register": return registerPage
        case "/membership": return membershipPage
        }
        return homePage
    }

    Loader {
        anchors.fill: parent
        sourceComponent: App.router.insideShell ? shell : view.pageFor(view.path)
    }

    Component {
        id: shell
        MainShell { page: view.pageFor(view.path) }
    }

    Component { id: homePage; HomePage {} }
    Component { id: serversPage; ServersPage {} }
    Component { id: subscriptionsPage; SubscriptionsPage {} }
    Component { id: settingsPage; SettingsPage {} }
    Component { id: messagesPage; MessagesPage {} }
    Component { id: referralPage; ReferralPage {} }
    Component { id: dailyPrizePage; DailyPrizePage {} }
    Component { id: statisticsPage; StatisticsPage {} }
    Component { id: logsPage; LogsPage {} }
    Component { id: loginPage; LoginPage {} }
    Component { id: registerPage; RegisterPage {} }
    Component { id: membershipPage; MembershipPage { renew: App.router.queryParameter("renew") } }
}
