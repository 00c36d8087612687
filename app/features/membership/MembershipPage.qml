import QtQuick
import QtQuick.Controls
import Korvanta

PageScaffold {
    objectName: "membershipPage"
    title: "会员中心"
    property string renew
}
