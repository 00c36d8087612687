import QtQuick
import QtQuick.Controls
import Korvanta

PageScaffold {
    objectName: "subscriptionsPage"
    title: "订阅管理"
}
