import QtQuick
import QtQuick.Controls
import Korvanta

PageScaffold {
    objectName: "homePage"
    title: "首页"
}
