import QtQuick
import QtQuick.Controls
import Korvanta

PageScaffold {
    objectName: "settingsPage"
    title: "设置"
}
