import QtQuick
import QtQuick.Controls
import Korvanta

PageScaffold {
    objectName: "dailyPrizePage"
    title: "免费领会员"
}
