import QtQuick
import QtQuick.Controls
import Korvanta

PageScaffold {
    objectName: "registerPage"
    title: "注册账号"
}
