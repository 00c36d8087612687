import QtQuick
import QtQuick.Controls
import Korvanta

PageScaffold {
    objectName: "referralPage"
    title: "推荐有奖"
}
