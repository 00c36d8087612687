import QtQuick
import QtQuick.Controls
import Korvanta

PageScaffold {
    objectName: "loginPage"
    title: "登录"
}
