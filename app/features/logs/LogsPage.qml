import QtQuick
import QtQuick.Controls
import Korvanta

PageScaffold {
    objectName: "logsPage"
    title: "运行日志"
}
