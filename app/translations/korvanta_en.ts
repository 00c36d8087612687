<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AuthField</name>
    <message>
        <location filename="../features/auth/AuthField.qml" line="+63"/>
        <source>隐藏密码</source>
        <translation>Hide password</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>显示密码</source>
        <translation>Show password</translation>
    </message>
</context>
<context>
    <name>ConfirmDialog</name>
    <message>
        <location filename="../features/common/ConfirmDialog.qml" line="+12"/>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>DailyPrizePage</name>
    <message>
        <location filename="../features/dailyprize/DailyPrizePage.qml" line="+11"/>
        <source>免费领会员</source>
        <translation>Free VIP</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>每日免费抽奖 最高得 7 天</source>
        <translation>Free daily draw: win up to 7 days</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>每天一次机会 领到就是赚到</source>
        <translation>One draw a day, every prize is a win</translation>
    </message>
    <message>
        <location line="+90"/>
        <source>活动奖品</source>
        <translation>Prizes</translation>
    </message>
    <message>
        <location line="+54"/>
        <source>累计抽奖</source>
        <translation>Total draws</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>次</source>
        <translation>times</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>累计获得</source>
        <translation>Total earned</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>小时</source>
        <translation>hours</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>今日连胜</source>
        <translation>Streak</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>天</source>
        <translation>days</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>恭喜获得</source>
        <translation>You won</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>已自动叠加到您的会员时长</source>
        <translation>Added to your membership time automatically</translation>
    </message>
    <message>
        <location line="+56"/>
        <source>上次抽奖未在规定时间内确认, 请重新抽取</source>
        <translation>Your last draw wasn&apos;t confirmed in time, please draw again</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>活动规则 &gt;</source>
        <translation>Rules &gt;</translation>
    </message>
</context>
<context>
    <name>DailyPrizeRulesSheet</name>
    <message>
        <location filename="../features/dailyprize/DailyPrizeRulesSheet.qml" line="+12"/>
        <source>免费领会员 活动规则</source>
        <translation>Free VIP rules</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>1. 每日 0:00 重置抽奖机会, 每位用户每日可领 1 次;
2. 抽奖成功后请在 30 秒内点击&quot;已确认&quot;, 逾期视为放弃;
3. 奖励会在 30 秒倒计时结束后自动叠加到您的会员时长;
4. 抽奖获得的会员时长将与您现有会员时长叠加;
5. 如发现刷号、作弊等违规行为, 平台有权取消奖励;
6. 本活动最终解释权归本平台所有。</source>
        <translation>1. Draws reset every day at 0:00, and each user can claim once a day;
2. After a successful draw, click &quot;Confirm&quot; within 30 seconds, or the prize is forfeited;
3. The reward is added to your membership time automatically when the 30-second countdown ends;
4. Membership time won in draws is added to your existing membership time;
5. If account farming, cheating or other abuse is found, the platform may cancel rewards;
6. The platform has the final say on how this event is interpreted.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>我知道了</source>
        <translation>Got it</translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <location filename="../features/home/HomePage.qml" line="+11"/>
        <source>首页</source>
        <translation>Home</translation>
    </message>
    <message>
        <location line="+93"/>
        <source>连接设置已更改，将在下次连接时生效</source>
        <translation>Connection settings changed; they take effect on the next connection</translation>
    </message>
    <message>
        <location line="+48"/>
        <source>点击切换服务器</source>
        <translation>Click to change server</translation>
    </message>
</context>
<context>
    <name>KorvantaApp</name>
    <message>
        <location filename="../features/shell/KorvantaApp.qml" line="+33"/>
        <source>无法连接 VPN 服务</source>
        <translation>Can&apos;t reach the VPN service</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>知道了</source>
        <translation>Got it</translation>
    </message>
</context>
<context>
    <name>LoginPage</name>
    <message>
        <location filename="../features/auth/LoginPage.qml" line="+11"/>
        <location line="+82"/>
        <source>登录</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <location line="-42"/>
        <source>欢迎回来，请登录您的账号</source>
        <translation>Welcome back, please sign in to your account</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>用户名</source>
        <translation>Username</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>注册新账号</source>
        <translation>Create account</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>忘记密码？</source>
        <translation>Forgot password?</translation>
    </message>
</context>
<context>
    <name>LogsPage</name>
    <message>
        <location filename="../features/logs/LogsPage.qml" line="+9"/>
        <source>运行日志</source>
        <translation>Logs</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>复制全部</source>
        <translation>Copy all</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>暂无日志</source>
        <translation>No logs yet</translation>
    </message>
</context>
<context>
    <name>MembershipPage</name>
    <message>
        <location filename="../features/membership/MembershipPage.qml" line="+29"/>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <location line="+75"/>
        <source>管理员</source>
        <translation>Admin</translation>
    </message>
    <message>
        <location line="+59"/>
        <source>不限流量</source>
        <translation>Unlimited data</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>流量</source>
        <translation>Data</translation>
    </message>
    <message>
        <location line="+69"/>
        <source>升级铂金</source>
        <translation>Upgrade to Platinum</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>等级对比</source>
        <translation>Compare tiers</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>权益</source>
        <translation>Benefits</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>青铜</source>
        <translation>Bronze</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>铂金</source>
        <translation>Platinum</translation>
    </message>
</context>
<context>
    <name>MessagesDetailSheet</name>
    <message>
        <location filename="../features/messages/MessagesDetailSheet.qml" line="+38"/>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>发布者：%1</source>
        <translation>Posted by: %1</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>我已知晓</source>
        <translation>Got it</translation>
    </message>
</context>
<context>
    <name>MessagesPage</name>
    <message>
        <location filename="../features/messages/MessagesPage.qml" line="+10"/>
        <source>消息中心</source>
        <translation>Inbox</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>全部标记为已读</source>
        <translation>Mark all as read</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>加载失败</source>
        <translation>Failed to load</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>收件箱是空的</source>
        <translation>Your inbox is empty</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>系统公告和账号消息会出现在这里</source>
        <translation>System announcements and account messages show up here</translation>
    </message>
</context>
<context>
    <name>MySubscriptionSheet</name>
    <message>
        <location filename="../features/subscription/MySubscriptionSheet.qml" line="+22"/>
        <source>请先登录</source>
        <translation>Please sign in first</translation>
    </message>
    <message>
        <location line="+11"/>
        <location line="+142"/>
        <source>我的订阅</source>
        <translation>My subscription</translation>
    </message>
    <message>
        <location line="-52"/>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>订阅链接</source>
        <translation>Subscription link</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>复制订阅链接</source>
        <translation>Copy link</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>显示二维码</source>
        <translation>Show QR code</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>把上面的链接粘贴到支持 vless:// 的客户端即可连接。每个账号拥有独立的连接身份，管理员停用账号后该链接会立即失效。</source>
        <translation>Paste the link above into any client that supports vless:// to connect. Each account has its own connection identity, and the link stops working as soon as an administrator disables the account.</translation>
    </message>
</context>
<context>
    <name>NavItems</name>
    <message>
        <location filename="../features/shell/NavItems.qml" line="+8"/>
        <source>首页</source>
        <translation>Home</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>变更地区</source>
        <translation>Locations</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>消息中心</source>
        <translation>Inbox</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>推荐有奖</source>
        <translation>Referrals</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>免费领会员</source>
        <translation>Free VIP</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>QrShareSheet</name>
    <message>
        <location filename="../features/common/QrShareSheet.qml" line="+60"/>
        <source>链接太长，无法生成二维码</source>
        <translation>The link is too long for a QR code</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>复制链接</source>
        <translation>Copy link</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>复制图片</source>
        <translation>Copy image</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>保存为 PNG</source>
        <translation>Save as PNG</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>保存二维码</source>
        <translation>Save QR code</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG image (*.png)</translation>
    </message>
</context>
<context>
    <name>ReferralPage</name>
    <message>
        <location filename="../features/referral/ReferralPage.qml" line="+11"/>
        <source>推荐有奖</source>
        <translation>Referrals</translation>
    </message>
    <message>
        <location line="+47"/>
        <source>邀请好友 双方共赢</source>
        <translation>Invite friends, you both win</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>邀请好友使用，可获得对方充值金额 20% 时长奖励</source>
        <translation>Invite friends and earn membership time worth 20% of what they pay</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>推荐给好友</source>
        <translation>Refer a friend</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>详细规则 &gt;</source>
        <translation>Rules &gt;</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>成功推荐人数</source>
        <translation>Referred</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>人</source>
        <translation>friends</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>累计获得时长</source>
        <translation>Time earned</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>小时</source>
        <translation>hours</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>累计白嫖金额</source>
        <translation>Value earned</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>元</source>
        <translation>CNY</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>我的推荐码</source>
        <translation>My referral code</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <location line="+49"/>
        <source>我的奖励</source>
        <translation>My rewards</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>暂无奖励记录，快去推荐好友吧</source>
        <translation>No rewards yet, go refer some friends</translation>
    </message>
</context>
<context>
    <name>ReferralRulesSheet</name>
    <message>
        <location filename="../features/referral/ReferralRulesSheet.qml" line="+21"/>
        <source>推荐奖励规则</source>
        <translation>Referral rules</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>1. 分享您的专属推荐链接或推荐码给好友；
2. 好友通过您的链接注册并完成首次会员购买；
3. 您将自动获得对方充值金额 20% 的会员时长奖励；
4. 奖励在好友完成支付后实时发放到您的账户；
5. 同一好友仅记一次有效推荐，不可重复奖励；
6. 如发现刷号、作弊等行为，平台有权取消奖励。</source>
        <translation>1. Share your personal referral link or referral code with friends;
2. Your friend signs up through your link and makes a first membership purchase;
3. You automatically get membership time worth 20% of what they paid;
4. The reward reaches your account as soon as your friend&apos;s payment completes;
5. Each friend counts as one valid referral only and is never rewarded twice;
6. If account farming, cheating or similar abuse is found, the platform may cancel rewards.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>我知道了</source>
        <translation>Got it</translation>
    </message>
</context>
<context>
    <name>RegisterPage</name>
    <message>
        <location filename="../features/auth/RegisterPage.qml" line="+11"/>
        <source>注册账号</source>
        <translation>Create account</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>创建 Korvanta 账号</source>
        <translation>Create a Korvanta account</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>注册成功后将自动登录</source>
        <translation>You&apos;ll be signed in automatically after signing up</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>用户名</source>
        <translation>Username</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>2~32 位，可含字母、数字、下划线</source>
        <translation>2-32 characters: letters, digits and underscores</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>邮箱（可选）</source>
        <translation>Email (optional)</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>至少 8 位，包含字母与数字</source>
        <translation>At least 8 characters, with letters and digits</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>确认密码</source>
        <translation>Confirm password</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>注册并登录</source>
        <translation>Sign up</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>已有账号？去登录</source>
        <translation>Have an account? Sign in</translation>
    </message>
</context>
<context>
    <name>ServersNodeRow</name>
    <message>
        <location filename="../features/servers/ServersNodeRow.qml" line="+69"/>
        <source>最快</source>
        <translation>Fastest</translation>
    </message>
    <message>
        <location line="+38"/>
        <source>测速</source>
        <translation>Test latency</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>分享二维码</source>
        <translation>Share QR code</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>ServersPage</name>
    <message>
        <location filename="../features/servers/ServersPage.qml" line="+11"/>
        <source>变更地区</source>
        <translation>Locations</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>真实</source>
        <translation>Real</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>未找到 Xray 核心，只能用 TCP 测速</source>
        <translation>Xray core not found, only TCP latency tests are available</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>真实延迟：经节点请求测试页（点按改为 TCP）</source>
        <translation>Real latency: fetches a test page through the node (click for TCP)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>TCP 延迟：连接节点端口（点按改为真实延迟）</source>
        <translation>TCP latency: connects to the node&apos;s port (click for real latency)</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>测速并选择最快节点</source>
        <translation>Test and pick the fastest node</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>按默认顺序</source>
        <translation>Default order</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>按延迟排序</source>
        <translation>Sort by latency</translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+171"/>
        <source>重新获取节点</source>
        <translation>Reload nodes</translation>
    </message>
    <message>
        <location line="-156"/>
        <source>搜索节点（名称、地区或地址）</source>
        <translation>Search nodes (name, region or address)</translation>
    </message>
    <message>
        <location line="+92"/>
        <source>去开通</source>
        <translation>Get membership</translation>
    </message>
    <message>
        <location line="+49"/>
        <source>试试切到「全部」查看其它地区的节点</source>
        <translation>Try switching to &quot;All&quot; to see nodes in other regions</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>查看会员套餐</source>
        <translation>View plans</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <location filename="../features/settings/SettingsPage.qml" line="+11"/>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>启动时自动连接</source>
        <translation>Auto-connect</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>应用启动时自动连接上次节点</source>
        <translation>Connect to the last node when the app starts</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>开机自启</source>
        <translation>Launch at login</translation>
    </message>
    <message>
        <location line="+8"/>
        <location line="+189"/>
        <source>协议族</source>
        <translation>Protocol family</translation>
    </message>
    <message>
        <location line="-181"/>
        <location line="+191"/>
        <source>主题模式</source>
        <translation>Theme</translation>
    </message>
    <message>
        <location line="-173"/>
        <source>订阅管理</source>
        <translation>Subscriptions</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>添加、刷新或删除订阅</source>
        <translation>Add, refresh or delete subscriptions</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>流量统计</source>
        <translation>Data usage</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>最近七天与各节点的流量</source>
        <translation>Data used in the last 7 days and per node</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>运行日志</source>
        <translation>Logs</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>本次运行的连接记录</source>
        <translation>Connection log for this session</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>连接</source>
        <translation>Connection</translation>
    </message>
    <message>
        <location line="+16"/>
        <location line="+163"/>
        <source>DNS 服务器</source>
        <translation>DNS servers</translation>
    </message>
    <message>
        <location line="-147"/>
        <source>绕过局域网</source>
        <translation>Bypass LAN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>局域网地址不经过代理</source>
        <translation>LAN addresses skip the proxy</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>绕过中国大陆</source>
        <translation>Bypass mainland China</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>中国大陆的地址直接连接</source>
        <translation>Mainland China addresses connect directly</translation>
    </message>
    <message>
        <location line="+8"/>
        <location line="+111"/>
        <source>连接模式</source>
        <translation>Connection mode</translation>
    </message>
    <message>
        <location line="-103"/>
        <location line="+112"/>
        <source>测速方式</source>
        <translation>Latency test</translation>
    </message>
    <message>
        <location line="-104"/>
        <location line="+123"/>
        <source>测速地址</source>
        <translation>Test URL</translation>
    </message>
    <message>
        <location line="-115"/>
        <source>桌面通知</source>
        <translation>Desktop notifications</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>连接成功、意外断开或无法访问网络时提醒</source>
        <translation>Notify on connect, unexpected disconnect or loss of internet access</translation>
    </message>
    <message>
        <location line="+8"/>
        <location line="+69"/>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <location line="-58"/>
        <source>更改将在下次连接时生效</source>
        <translation>Changes take effect on the next connection</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>版本</source>
        <translation>Version</translation>
    </message>
    <message>
        <location line="+8"/>
        <location line="+97"/>
        <source>退出登录</source>
        <translation>Sign out</translation>
    </message>
    <message>
        <location line="-39"/>
        <source>填写 IPv4 或 IPv6 地址，多个地址用逗号或空格分隔</source>
        <translation>Enter IPv4 or IPv6 addresses, separated by commas or spaces</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>真实延迟经节点请求的网址，应当立即应答（如返回 204 的页面）</source>
        <translation>The URL fetched through the node to measure real latency. It should answer at once (e.g. a page returning 204)</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>1280 到 1440 之间的整数，默认 1440</source>
        <translation>A whole number from 1280 to 1440, default 1440</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>缺少 OpenVPN 内核</source>
        <translation>OpenVPN core missing</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+10"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="-9"/>
        <source>仍然切换</source>
        <translation>Switch anyway</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>确定退出当前账号？</source>
        <translation>Sign out of this account?</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>退出</source>
        <translation>Sign out</translation>
    </message>
</context>
<context>
    <name>SettingsTextDialog</name>
    <message>
        <location filename="../features/settings/SettingsTextDialog.qml" line="+75"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>保存</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>SideRail</name>
    <message>
        <location filename="../features/shell/SideRail.qml" line="+52"/>
        <source>已登录</source>
        <translation>Signed in</translation>
    </message>
    <message>
        <location line="+86"/>
        <source>续费会员</source>
        <translation>Renew membership</translation>
    </message>
</context>
<context>
    <name>StatisticsPage</name>
    <message>
        <location filename="../features/statistics/StatisticsPage.qml" line="+11"/>
        <source>流量统计</source>
        <translation>Data usage</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>本次连接</source>
        <translation>This connection</translation>
    </message>
    <message>
        <location line="+56"/>
        <source>历史曲线</source>
        <translation>History</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>暂无历史</source>
        <translation>No history yet</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>各节点流量</source>
        <translation>Data by node</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>暂无记录</source>
        <translation>No records yet</translation>
    </message>
</context>
<context>
    <name>SubscriptionsAddDialog</name>
    <message>
        <location filename="../features/subscription/SubscriptionsAddDialog.qml" line="+10"/>
        <source>添加订阅</source>
        <translation>Add subscription</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>订阅名称（可选）</source>
        <translation>Subscription name (optional)</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>订阅链接</source>
        <translation>Subscription link</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>添加</source>
        <translation>Add</translation>
    </message>
</context>
<context>
    <name>SubscriptionsPage</name>
    <message>
        <location filename="../features/subscription/SubscriptionsPage.qml" line="+12"/>
        <source>订阅管理</source>
        <translation>Subscriptions</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>从剪贴板导入链接</source>
        <translation>Import links from clipboard</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>识别剪贴板中的二维码</source>
        <translation>Scan QR code in clipboard</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>从图片识别二维码…</source>
        <translation>Scan QR code from image…</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>我的订阅</source>
        <translation>My subscription</translation>
    </message>
    <message>
        <location line="+40"/>
        <location line="+7"/>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+6"/>
        <location line="+84"/>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <location line="-80"/>
        <source>删除 &quot;%1&quot; 及其下所有节点？</source>
        <translation>Delete &quot;%1&quot; and all its nodes?</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>暂无订阅，点击右下角添加</source>
        <translation>No subscriptions yet, click the button at the bottom right to add one</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>选择含有二维码的图片</source>
        <translation>Choose an image with a QR code</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>图片 (*.png *.jpg *.jpeg *.bmp *.gif *.webp)</source>
        <translation>Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>添加订阅</source>
        <translation>Add subscription</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>确认删除</source>
        <translation>Delete subscription?</translation>
    </message>
</context>
<context>
    <name>api</name>
    <message>
        <location filename="../base/api/api_answers.cpp" line="+34"/>
        <source>服务器未返回会员信息</source>
        <translation>The server returned no membership info</translation>
    </message>
    <message>
        <location filename="../base/api/api_http_error.cpp" line="+50"/>
        <source>未知错误</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>请求过于频繁，请稍后再试 (%1)</source>
        <translation>Too many requests, please try again later (%1)</translation>
    </message>
    <message>
        <location filename="../sources/auth_api.cpp" line="+119"/>
        <source>服务器未开启订阅功能</source>
        <translation>Subscriptions are not enabled on the server</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>请求过于频繁，请稍后再试</source>
        <translation>Too many requests, please try again later</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>获取订阅失败: %1</source>
        <translation>Failed to get subscription: %1</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>服务器返回了空的订阅链接</source>
        <translation>The server returned an empty subscription link</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>获取会员信息失败: %1</source>
        <translation>Failed to load membership info: %1</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>获取消息失败: %1</source>
        <translation>Failed to load messages: %1</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>全部已读失败: %1</source>
        <translation>Failed to mark all as read: %1</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>免费领会员状态加载失败: %1</source>
        <translation>Failed to load Free VIP status: %1</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>今日已领过啦，明天再来吧</source>
        <translation>Already claimed today, come back tomorrow</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>领取失败: %1</source>
        <translation>Claim failed: %1</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>抽奖已超时，请重新抽取</source>
        <translation>The draw timed out, please draw again</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>没有可领取的奖励</source>
        <translation>No reward to claim</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>确认奖励失败: %1</source>
        <translation>Failed to confirm reward: %1</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>推荐有奖信息加载失败: %1</source>
        <translation>Failed to load referral info: %1</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>奖励记录加载失败: %1</source>
        <translation>Failed to load reward history: %1</translation>
    </message>
</context>
<context>
    <name>auth</name>
    <message>
        <location filename="../features/auth/auth_form_rules.cpp" line="+32"/>
        <location line="+10"/>
        <source>请输入用户名</source>
        <translation>Enter your username</translation>
    </message>
    <message>
        <location line="-5"/>
        <location line="+21"/>
        <source>请输入密码</source>
        <translation>Enter your password</translation>
    </message>
    <message>
        <location line="-13"/>
        <location filename="../state/auth_notifier.cpp" line="+143"/>
        <source>用户名长度需在 2~32 之间</source>
        <translation>Username must be 2-32 characters</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>邮箱格式不正确</source>
        <translation>Invalid email address</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>密码至少 8 位</source>
        <translation>Password must be at least 8 characters</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>需同时包含字母与数字</source>
        <translation>Must contain both letters and digits</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>请再次输入密码</source>
        <translation>Enter the password again</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>两次输入不一致</source>
        <translation>Passwords don&apos;t match</translation>
    </message>
    <message>
        <location filename="../state/auth_notifier.cpp" line="-14"/>
        <source>用户名不能为空</source>
        <translation>Username can&apos;t be empty</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>密码不能为空</source>
        <translation>Password can&apos;t be empty</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>密码至少 8 位，且包含字母与数字</source>
        <translation>Password must be at least 8 characters and contain letters and digits</translation>
    </message>
    <message>
        <location filename="../state/auth_notifier.h" line="+26"/>
        <source>请先登录</source>
        <translation>Please sign in first</translation>
    </message>
</context>
<context>
    <name>cli</name>
    <message>
        <location filename="../../cli/account_commands.cpp" line="+30"/>
        <source>密码: </source>
        <translation>Password: </translation>
    </message>
    <message>
        <location line="+18"/>
        <source>用户: %1</source>
        <translation>User: %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>会员: %1</source>
        <translation>Membership: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>，到期 %1</source>
        <translation>, expires %1</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>流量: %1 / %2</source>
        <translation>Data: %1 / %2</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>是</source>
        <translation>yes</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>否</source>
        <translation>no</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>可连接: %1</source>
        <translation>Can connect: %1</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>节点: %1 个</source>
        <translation>Nodes: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>，当前选择 %1 (%2)</source>
        <translation>, selected: %1 (%2)</translation>
    </message>
    <message>
        <location line="+40"/>
        <source>没有读到密码</source>
        <translation>No password given</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>已登录</source>
        <translation>Signed in</translation>
    </message>
    <message>
        <location line="+14"/>
        <location line="+24"/>
        <source>未登录</source>
        <translation>Not signed in</translation>
    </message>
    <message>
        <location line="-20"/>
        <source>已退出登录</source>
        <translation>Signed out</translation>
    </message>
    <message>
        <location filename="../../cli/connect_command.cpp" line="+126"/>
        <source>诊断信息: %1</source>
        <translation>Diagnostics: %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>连接到 %1 (%2)</source>
        <translation>Connecting to %1 (%2)</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>流量: ↓ %1 (%2)  ↑ %3 (%4)</source>
        <translation>Data: ↓ %1 (%2)  ↑ %3 (%4)</translation>
    </message>
    <message>
        <location line="+20"/>
        <location filename="../../cli/helper_commands.cpp" line="+159"/>
        <source>已断开</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>连接已结束</source>
        <translation>Connection ended</translation>
    </message>
    <message>
        <location filename="../../cli/headless_app.cpp" line="+77"/>
        <location filename="../../cli/node_commands.cpp" line="+74"/>
        <location line="+16"/>
        <source>没有节点</source>
        <translation>No nodes</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>节点不存在: %1</source>
        <translation>No such node: %1</translation>
    </message>
    <message>
        <location line="+12"/>
        <location filename="../../cli/settings_command.cpp" line="+48"/>
        <source>错误: %1</source>
        <translation>Error: %1</translation>
    </message>
    <message>
        <location filename="../../cli/helper_commands.cpp" line="-132"/>
        <source>连接中</source>
        <translation>connecting</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>已连接</source>
        <translation>connected</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>断开中</source>
        <translation>disconnecting</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>已暂停</source>
        <translation>paused</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>出错</source>
        <translation>failed</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>未连接</source>
        <translation>disconnected</translation>
    </message>
    <message>
        <location line="+74"/>
        <source>VPN 服务: %1 — 没有使用权限，请把用户加入 korvanta 组（sudo usermod -aG korvanta $USER）后重新登录</source>
        <translation>VPN service: %1 — not allowed for this user; add the user to the korvanta group (sudo usermod -aG korvanta $USER) and log in again</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>VPN 服务: 未运行 (%1: %2)</source>
        <translation>VPN service: not running (%1: %2)</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>VPN 服务: %1 — 未连接</source>
        <translation>VPN service: %1 — not connected</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>VPN 服务: %1 — %2</source>
        <translation>VPN service: %1 — %2</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>VPN 服务没有回答</source>
        <translation>The VPN service did not answer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>断开失败: %1</source>
        <translation>Disconnect failed: %1</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>未能恢复代理设置 (备份已损坏或桌面设置不可写)</source>
        <translation>Could not restore the proxy settings (the backup is damaged or the desktop settings are read-only)</translation>
    </message>
    <message>
        <location filename="../../cli/listing_json.cpp" line="+21"/>
        <source>超时</source>
        <translation>timeout</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>失败</source>
        <translation>failed</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>不可达</source>
        <translation>unreachable</translation>
    </message>
    <message>
        <location filename="../../cli/node_commands.cpp" line="-42"/>
        <source>订阅 %1</source>
        <translation>Subscription %1</translation>
    </message>
    <message>
        <location line="+47"/>
        <source>没有找到 Xray 核心，改用 TCP 测速</source>
        <translation>Xray core not found, using the TCP latency test</translation>
    </message>
    <message>
        <location line="+46"/>
        <source>没有订阅</source>
        <translation>No subscriptions</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>未更新</source>
        <translation>never updated</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 个节点</source>
        <translation>%1 nodes</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>订阅地址为空</source>
        <translation>The subscription URL is empty</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>添加成功，解析到 %1 个节点</source>
        <translation>Added, nodes found: %1</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>刷新成功：%1 个节点</source>
        <translation>Refreshed, nodes found: %1</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>订阅不存在: %1</source>
        <translation>No such subscription: %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>已删除</source>
        <translation>Deleted</translation>
    </message>
    <message>
        <location filename="../../cli/settings_command.cpp" line="+22"/>
        <source>已保存: </source>
        <translation>Saved: </translation>
    </message>
</context>
<context>
    <name>connect</name>
    <message>
        <location filename="../services/connect_orchestrator.h" line="+43"/>
        <source>开通会员后即可连接</source>
        <translation>Get membership to connect</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>正在获取节点，请稍候…</source>
        <translation>Loading nodes, please wait…</translation>
    </message>
</context>
<context>
    <name>failure</name>
    <message>
        <location filename="../base/core/failure_texts.cpp" line="+77"/>
        <source>用户名或密码错误</source>
        <translation>Wrong username or password</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+13"/>
        <source>请求过于频繁，请稍后再试</source>
        <translation>Too many requests, please try again later</translation>
    </message>
    <message>
        <location line="-10"/>
        <source>网络错误：{message}
请确认服务端是否运行且 API 地址正确</source>
        <translation>Network error: {message}
Check that the server is running and the API address is correct</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>登录失败：{message}</source>
        <translation>Sign-in failed: {message}</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>账号或密码错误</source>
        <translation>Wrong username or password</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>服务器已关闭注册</source>
        <translation>Sign-up is closed on the server</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>该用户名已被占用</source>
        <translation>This username is already taken</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>网络错误：{message}</source>
        <translation>Network error: {message}</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>注册失败：{message}</source>
        <translation>Sign-up failed: {message}</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>获取节点失败：{message}</source>
        <translation>Failed to load nodes: {message}</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>获取节点失败：无法连接服务器，请稍后重试</source>
        <translation>Failed to load nodes: can&apos;t reach the server, please try again later</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>获取节点失败：未知错误</source>
        <translation>Failed to load nodes: unknown error</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>添加失败: {text}</source>
        <translation>Add failed: {text}</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>添加失败: 未知错误</source>
        <translation>Add failed: unknown error</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>刷新失败: {text}</source>
        <translation>Refresh failed: {text}</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>刷新失败: 未知错误</source>
        <translation>Refresh failed: unknown error</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>无法连接服务器，请检查网络</source>
        <translation>Can&apos;t reach the server, please check your network</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>获取失败：{text}</source>
        <translation>Failed to load: {text}</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>获取失败：未知错误</source>
        <translation>Failed to load: unknown error</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>未知错误</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>领取失败: {message}</source>
        <translation>Claim failed: {message}</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>领取失败: 未知错误</source>
        <translation>Claim failed: unknown error</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>保存设置失败: {text}</source>
        <translation>Failed to save settings: {text}</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>开机自启设置失败: {text}</source>
        <translation>Failed to set launch at login: {text}</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>连接失败: {text}</source>
        <translation>Connection failed: {text}</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>登录失败: {message}</source>
        <translation>Sign-in failed: {message}</translation>
    </message>
</context>
<context>
    <name>home</name>
    <message>
        <location filename="../features/home/home_texts.cpp" line="+19"/>
        <source>铂金</source>
        <translation>Platinum</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>青铜</source>
        <translation>Bronze</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>免费</source>
        <translation>Free</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>连接失败</source>
        <translation>Connection failed</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Tunnel 已断</source>
        <translation>Tunnel down</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>已连接 · Google 已通</source>
        <translation>Connected · Google reachable</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>正在验证 tunnel…</source>
        <translation>Verifying tunnel…</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>连接中...</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>断开中...</source>
        <translation>Disconnecting...</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+5"/>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>已连接到 %1 · Google 已通</source>
        <translation>Connected to %1 · Google reachable</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>已连接 %1 但 tunnel 不可达</source>
        <translation>Connected to %1, but the tunnel is unreachable</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>已连接 %1 · 正在验证…</source>
        <translation>Connected to %1 · Verifying…</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>开通会员即可连接</source>
        <translation>Get membership to connect</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>账号已被禁用，请联系客服</source>
        <translation>Your account is disabled, please contact support</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>购买后订阅自动配置，无需手动导入</source>
        <translation>After purchase your subscription is set up automatically, no manual import needed</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>立即开通</source>
        <translation>Get it now</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>本月流量已用完</source>
        <translation>This month&apos;s data is used up</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>升级套餐或等待下个周期重置</source>
        <translation>Upgrade your plan or wait for the next cycle to reset it</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>升级</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>会员即将到期</source>
        <translation>Membership expires soon</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>还剩 %1 天，续费可叠加时长</source>
        <translation>Days left: %1; renewing adds to your remaining time</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>续费</source>
        <translation>Renew</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1会员</source>
        <translation>%1 membership</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>有效期至 %1 · 剩余 %2 天</source>
        <translation>Valid until %1 · %2 days left</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>查看</source>
        <translation>View</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>%1 · 系统代理 127.0.0.1:10808 (SOCKS) / 10809 (HTTP)</source>
        <translation>%1 · System proxy 127.0.0.1:10808 (SOCKS) / 10809 (HTTP)</translation>
    </message>
</context>
<context>
    <name>korvanta::app::DailyPrizeViewModel</name>
    <message>
        <location filename="../features/dailyprize/daily_prize_view_model.cpp" line="+144"/>
        <source>概率 %1%</source>
        <translation>Chance %1%</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>距离下次可领取还有 %1</source>
        <translation>Next claim in %1</translation>
    </message>
</context>
<context>
    <name>korvanta::app::HomeViewModel</name>
    <message>
        <location filename="../features/home/home_view_model.cpp" line="+64"/>
        <source>时长：%1</source>
        <translation>Duration: %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>下载：%1</source>
        <translation>Download: %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>上传：%1</source>
        <translation>Upload: %1</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>尚未选择节点</source>
        <translation>No node selected</translation>
    </message>
</context>
<context>
    <name>korvanta::app::LoginViewModel</name>
    <message>
        <location filename="../features/auth/login_view_model.h" line="+23"/>
        <source>请联系管理员重置密码</source>
        <translation>Contact an administrator to reset your password</translation>
    </message>
</context>
<context>
    <name>korvanta::app::LogsViewModel</name>
    <message>
        <location filename="../features/logs/logs_view_model.h" line="+18"/>
        <source>日志已复制</source>
        <translation>Logs copied</translation>
    </message>
</context>
<context>
    <name>korvanta::app::MainShellViewModel</name>
    <message>
        <location filename="../features/shell/main_shell_view_model.cpp" line="+64"/>
        <source>游客</source>
        <translation>Guest</translation>
    </message>
</context>
<context>
    <name>korvanta::app::MembershipViewModel</name>
    <message>
        <location filename="../features/membership/membership_view_model.cpp" line="+150"/>
        <source>流量</source>
        <translation>Data</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>50 GB / 月</source>
        <translation>50 GB / month</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>不限流量</source>
        <translation>Unlimited</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>同时设备</source>
        <translation>Devices</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>1 台</source>
        <translation>1 device</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>5 台</source>
        <translation>5 devices</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>线路</source>
        <translation>Routes</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>标准线路</source>
        <translation>Standard</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>优先线路</source>
        <translation>Priority</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>客服</source>
        <translation>Support</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>邮件支持</source>
        <translation>Email</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>专属客服</source>
        <translation>Dedicated</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>去设置</source>
        <translation>Open settings</translation>
    </message>
    <message>
        <location filename="../features/membership/membership_view_model.h" line="+64"/>
        <source>已刷新</source>
        <translation>Refreshed</translation>
    </message>
</context>
<context>
    <name>korvanta::app::MessagesViewModel</name>
    <message>
        <location filename="../features/messages/messages_view_model.cpp" line="+181"/>
        <source>没有未读消息</source>
        <translation>No unread messages</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>已将 %1 条消息标记为已读</source>
        <translation>Marked %1 messages as read</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>已复制到剪贴板</source>
        <translation>Copied to clipboard</translation>
    </message>
</context>
<context>
    <name>korvanta::app::MySubscriptionViewModel</name>
    <message>
        <location filename="../features/subscription/my_subscription_view_model.cpp" line="+40"/>
        <source>不限</source>
        <translation>Unlimited</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>已使用 %1%</source>
        <translation>%1% used</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>订阅链接已复制</source>
        <translation>Subscription link copied</translation>
    </message>
    <message>
        <location filename="../features/subscription/my_subscription_view_model.h" line="+48"/>
        <source>流量</source>
        <translation>Data</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>流量配额</source>
        <translation>Data quota</translation>
    </message>
</context>
<context>
    <name>korvanta::app::QrShareViewModel</name>
    <message>
        <location filename="../features/common/qr_share_view_model.cpp" line="+26"/>
        <source>链接已复制</source>
        <translation>Link copied</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>二维码图片已复制</source>
        <translation>QR code image copied</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>二维码已保存到 %1</source>
        <translation>QR code saved to %1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>保存失败: %1</source>
        <translation>Save failed: %1</translation>
    </message>
</context>
<context>
    <name>korvanta::app::ReferralViewModel</name>
    <message>
        <location filename="../features/referral/referral_view_model.cpp" line="+164"/>
        <source>推荐码已复制</source>
        <translation>Referral code copied</translation>
    </message>
</context>
<context>
    <name>korvanta::app::RegisterViewModel</name>
    <message>
        <location filename="../features/auth/register_view_model.h" line="+25"/>
        <source>两次输入的密码不一致</source>
        <translation>Passwords don&apos;t match</translation>
    </message>
</context>
<context>
    <name>korvanta::app::ServersViewModel</name>
    <message>
        <location filename="../features/servers/servers_view_model.cpp" line="+92"/>
        <source>%1 个节点</source>
        <translation>%1 nodes</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>%1 暂无节点</source>
        <translation>No nodes in %1</translation>
    </message>
    <message>
        <location line="+64"/>
        <source>已选择：%1</source>
        <translation>Selected: %1</translation>
    </message>
    <message>
        <location line="+55"/>
        <source>没有可用的节点，请检查网络或刷新订阅</source>
        <translation>No nodes available, check your network or refresh subscriptions</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>已切换到最快节点：%1（%2 ms）</source>
        <translation>Switched to the fastest node: %1 (%2 ms)</translation>
    </message>
</context>
<context>
    <name>korvanta::app::SettingsViewModel</name>
    <message>
        <location filename="../features/settings/settings_view_model.cpp" line="+138"/>
        <source>%1（未找到 Xray 核心，暂用 TCP）</source>
        <translation>%1 (Xray core not found, using TCP for now)</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>所有应用的流量经过虚拟网卡</source>
        <translation>All apps&apos; traffic goes through a virtual network adapter</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>只设置系统代理，不需要管理员权限；仅限 Xray 节点</source>
        <translation>Only sets the system proxy, no admin rights needed; Xray nodes only</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>经节点请求测速地址</source>
        <translation>Fetches the test URL through the node</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>只连接节点的端口</source>
        <translation>Only connects to the node&apos;s port</translation>
    </message>
</context>
<context>
    <name>korvanta::app::SubscriptionsViewModel</name>
    <message>
        <location filename="../features/subscription/subscriptions_view_model.cpp" line="+40"/>
        <source>更新于 %1</source>
        <translation>Updated %1</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>%1 节点</source>
        <translation>%1 nodes</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>剪贴板中没有订阅地址或分享链接</source>
        <translation>No subscription URL or share link in the clipboard</translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+6"/>
        <source>二维码中没有订阅地址或分享链接</source>
        <translation>No subscription URL or share link in the QR code</translation>
    </message>
    <message>
        <location line="+62"/>
        <source>刷新成功：%1 个节点</source>
        <translation>Refreshed, nodes found: %1</translation>
    </message>
</context>
<context>
    <name>links</name>
    <message>
        <location filename="../base/protocols/carried_transports.cpp" line="+40"/>
        <source>不支持的传输方式 %1（当前 Xray 内核已移除）</source>
        <translation>Unsupported transport %1 (removed from the current Xray core)</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>XHTTP mode 无效: %1</source>
        <translation>Invalid XHTTP mode: %1</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>XHTTP extra 不是 JSON 对象</source>
        <translation>XHTTP extra is not a JSON object</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>XHTTP extra 嵌套过深</source>
        <translation>XHTTP extra is nested too deeply</translation>
    </message>
    <message>
        <location filename="../base/protocols/openvpn_link_reader.cpp" line="+129"/>
        <source>OpenVPN URI base64 解析失败</source>
        <translation>Could not decode the OpenVPN URI base64</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>OpenVPN 配置超过 %1 KiB 的上限</source>
        <translation>OpenVPN config exceeds the %1 KiB limit</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>OpenVPN .ovpn 缺少 remote 指令</source>
        <translation>OpenVPN .ovpn has no remote directive</translation>
    </message>
    <message>
        <location filename="../base/protocols/url_link_readers.cpp" line="+69"/>
        <source>不支持的 Shadowsocks 插件 %1（Xray 内核无法承载）</source>
        <translation>Unsupported Shadowsocks plugin %1 (the Xray core can&apos;t run it)</translation>
    </message>
    <message>
        <location line="+101"/>
        <source>VLESS URI 格式错误</source>
        <translation>Malformed VLESS URI</translation>
    </message>
    <message>
        <location line="+35"/>
        <source>SS URI 格式错误</source>
        <translation>Malformed SS URI</translation>
    </message>
    <message>
        <location filename="../base/protocols/vmess_link_reader.cpp" line="+126"/>
        <source>VMess Base64 解析失败</source>
        <translation>Could not decode the VMess Base64</translation>
    </message>
</context>
<context>
    <name>membership</name>
    <message>
        <location filename="../features/membership/membership_view_model.cpp" line="-131"/>
        <source>铂金</source>
        <translation>Platinum</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>青铜</source>
        <translation>Bronze</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>免费</source>
        <translation>Free</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>会员中心</source>
        <translation>Membership</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>续费%1会员</source>
        <translation>Renew %1 membership</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>升级到%1：请在「设置 → 帮助」中联系运营获取兑换码</source>
        <translation>Upgrade to %1: contact the operator in &quot;Settings → Help&quot; for a redemption code</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>续费%1：请在「设置 → 帮助」中联系运营获取兑换码</source>
        <translation>Renew %1: contact the operator in &quot;Settings → Help&quot; for a redemption code</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>%1会员</source>
        <translation>%1 membership</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>有效期至 %1</source>
        <translation>Valid until %1</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>尚未开通会员</source>
        <translation>No membership yet</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>剩余 %1 天</source>
        <translation>%1 days left</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>账号已被禁用，请联系客服。</source>
        <translation>Your account is disabled, please contact support.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>流量已用完，请升级或续费套餐。</source>
        <translation>Your data is used up, please upgrade or renew your plan.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>续费当前等级</source>
        <translation>Renew current tier</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>开通会员</source>
        <translation>Get membership</translation>
    </message>
</context>
<context>
    <name>messages</name>
    <message>
        <location filename="../features/messages/messages_view_model.cpp" line="-146"/>
        <source>刚刚</source>
        <translation>Just now</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 分钟前</source>
        <translation>%1 min ago</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>M月d日 HH:mm</source>
        <translation>MMM d HH:mm</translation>
    </message>
    <message>
        <location filename="../state/messages_list_notifier.cpp" line="+41"/>
        <source>未知错误</source>
        <translation>Unknown error</translation>
    </message>
</context>
<context>
    <name>prize</name>
    <message>
        <location filename="../base/models/daily_prize.cpp" line="+24"/>
        <source>神秘奖励</source>
        <translation>Mystery reward</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 小时</source>
        <translation>%1 hours</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 天</source>
        <translation>%1 days</translation>
    </message>
    <message>
        <location filename="../features/dailyprize/daily_prize_view_model.cpp" line="-126"/>
        <source>抽奖中…</source>
        <translation>Drawing…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>今日已领</source>
        <translation>Claimed today</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>冷却中…</source>
        <translation>Cooling down…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>点击领取</source>
        <translation>Claim now</translation>
    </message>
    <message>
        <location filename="../features/dailyprize/daily_prize_view_model.h" line="+30"/>
        <source>1 小时</source>
        <translation>1 hour</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>1 天</source>
        <translation>1 day</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>3 天</source>
        <translation>3 days</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>7 天</source>
        <translation>7 days</translation>
    </message>
</context>
<context>
    <name>referral</name>
    <message>
        <location filename="../features/referral/referral_view_model.cpp" line="-114"/>
        <source>请稍候，正在生成推荐链接…</source>
        <translation>Please wait, generating your referral link…</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>已复制推荐链接：%1</source>
        <translation>Referral link copied: %1</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>匿名用户</source>
        <translation>Anonymous</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>+%1 小时</source>
        <translation>+%1 h</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>已激活</source>
        <translation>Active</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>已失效</source>
        <translation>Invalid</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>待激活</source>
        <translation>Pending</translation>
    </message>
</context>
<context>
    <name>region</name>
    <message>
        <location filename="../base/nodes/region_table.cpp" line="+16"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>香港</source>
        <translation>Hong Kong</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>日本</source>
        <translation>Japan</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>日本 · 东京</source>
        <translation>Japan · Tokyo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>日本 · 大阪</source>
        <translation>Japan · Osaka</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>新加坡</source>
        <translation>Singapore</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>韩国</source>
        <translation>South Korea</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>韩国 · 首尔</source>
        <translation>South Korea · Seoul</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>台湾</source>
        <translation>Taiwan</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>台湾 · 台北</source>
        <translation>Taiwan · Taipei</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>印度</source>
        <translation>India</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>泰国</source>
        <translation>Thailand</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>泰国 · 曼谷</source>
        <translation>Thailand · Bangkok</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>越南</source>
        <translation>Vietnam</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>印度尼西亚</source>
        <translation>Indonesia</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>菲律宾</source>
        <translation>Philippines</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>马来西亚</source>
        <translation>Malaysia</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>阿联酋</source>
        <translation>UAE</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>阿联酋 · 迪拜</source>
        <translation>UAE · Dubai</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>沙特</source>
        <translation>Saudi Arabia</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>土耳其</source>
        <translation>Turkey</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>土耳其 · 伊斯坦布尔</source>
        <translation>Turkey · Istanbul</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>以色列</source>
        <translation>Israel</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>英国</source>
        <translation>United Kingdom</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+1"/>
        <source>英国 · 伦敦</source>
        <translation>United Kingdom · London</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>德国</source>
        <translation>Germany</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>德国 · 法兰克福</source>
        <translation>Germany · Frankfurt</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>法国</source>
        <translation>France</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>法国 · 巴黎</source>
        <translation>France · Paris</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>荷兰</source>
        <translation>Netherlands</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>荷兰 · 阿姆斯特丹</source>
        <translation>Netherlands · Amsterdam</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>意大利</source>
        <translation>Italy</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>西班牙</source>
        <translation>Spain</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>瑞典</source>
        <translation>Sweden</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>挪威</source>
        <translation>Norway</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>芬兰</source>
        <translation>Finland</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>丹麦</source>
        <translation>Denmark</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>瑞士</source>
        <translation>Switzerland</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>奥地利</source>
        <translation>Austria</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>爱尔兰</source>
        <translation>Ireland</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>波兰</source>
        <translation>Poland</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>捷克</source>
        <translation>Czechia</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>罗马尼亚</source>
        <translation>Romania</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>俄罗斯</source>
        <translation>Russia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>俄罗斯 · 莫斯科</source>
        <translation>Russia · Moscow</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>美国</source>
        <translation>United States</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>美国 · 洛杉矶</source>
        <translation>United States · Los Angeles</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>美国 · 圣何塞</source>
        <translation>United States · San Jose</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>美国 · 纽约</source>
        <translation>United States · New York</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>美国 · 芝加哥</source>
        <translation>United States · Chicago</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>美国 · 西雅图</source>
        <translation>United States · Seattle</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>美国 · 达拉斯</source>
        <translation>United States · Dallas</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>加拿大</source>
        <translation>Canada</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>加拿大 · 多伦多</source>
        <translation>Canada · Toronto</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>加拿大 · 温哥华</source>
        <translation>Canada · Vancouver</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>墨西哥</source>
        <translation>Mexico</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>巴西</source>
        <translation>Brazil</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>巴西 · 圣保罗</source>
        <translation>Brazil · São Paulo</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>阿根廷</source>
        <translation>Argentina</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>智利</source>
        <translation>Chile</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>哥伦比亚</source>
        <translation>Colombia</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>秘鲁</source>
        <translation>Peru</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>澳大利亚</source>
        <translation>Australia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>澳大利亚 · 悉尼</source>
        <translation>Australia · Sydney</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>澳大利亚 · 墨尔本</source>
        <translation>Australia · Melbourne</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>新西兰</source>
        <translation>New Zealand</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>新西兰 · 奥克兰</source>
        <translation>New Zealand · Auckland</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>南非</source>
        <translation>South Africa</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>南非 · 约翰内斯堡</source>
        <translation>South Africa · Johannesburg</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>埃及</source>
        <translation>Egypt</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>肯尼亚</source>
        <translation>Kenya</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>尼日利亚</source>
        <translation>Nigeria</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>摩洛哥</source>
        <translation>Morocco</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+1"/>
        <location line="+22"/>
        <source>南极洲</source>
        <translation>Antarctica</translation>
    </message>
    <message>
        <location line="-14"/>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>亚洲</source>
        <translation>Asia</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>欧洲</source>
        <translation>Europe</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>非洲</source>
        <translation>Africa</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>北美洲</source>
        <translation>North America</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>南美洲</source>
        <translation>South America</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>大洋洲</source>
        <translation>Oceania</translation>
    </message>
</context>
<context>
    <name>servers</name>
    <message>
        <location filename="../features/servers/servers_texts.cpp" line="+11"/>
        <source>超时</source>
        <translation>Timeout</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>账号已被停用，请联系管理员</source>
        <translation>Your account is disabled, please contact an administrator</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>账号已到期，续费后即可连接</source>
        <translation>Your account has expired, renew to connect</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>流量已用完，请等待下个周期或升级套餐</source>
        <translation>Your data is used up, wait for the next cycle or upgrade your plan</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>开通会员后即可连接全部节点</source>
        <translation>Get membership to connect to all nodes</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>没有匹配的节点</source>
        <translation>No matching nodes</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>试试更换搜索词或筛选条件</source>
        <translation>Try a different search term or filter</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>正在获取节点</source>
        <translation>Loading nodes</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>正在从服务器同步线路</source>
        <translation>Syncing routes from the server</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>登录后即可查看全部节点</source>
        <translation>Sign in to see all nodes</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>节点由账号自动下发，无需手动添加订阅</source>
        <translation>Nodes come with your account, no need to add subscriptions by hand</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>暂时没有可用节点</source>
        <translation>No nodes available right now</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>点击下方按钮重新获取。如果刚新增了服务器，可能还需要在后台确认节点状态。</source>
        <translation>Click the button below to reload. If servers were just added, their node status may still need to be confirmed in the admin panel.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>已获取 %1 个节点</source>
        <translation>Nodes loaded: %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>服务器暂时没有可用的节点</source>
        <translation>The server has no nodes available right now</translation>
    </message>
</context>
<context>
    <name>settings</name>
    <message>
        <location filename="../base/models/connection_settings.cpp" line="+103"/>
        <source>请至少填写一个 DNS 服务器</source>
        <translation>Enter at least one DNS server</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>“%1” 不是有效的 IPv4 或 IPv6 地址</source>
        <translation>“%1” is not a valid IPv4 or IPv6 address</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>MTU 必须在 %1 到 %2 之间</source>
        <translation>MTU must be between %1 and %2</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>MTU 必须是整数</source>
        <translation>MTU must be a whole number</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>开关只能填写 true、false、on、off、1 或 0</source>
        <translation>A switch takes only true, false, on, off, 1 or 0</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>连接模式只能填写 tun 或 proxy</source>
        <translation>Connection mode must be tun or proxy</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>测速方式只能填写 real 或 tcp</source>
        <translation>Latency test must be real or tcp</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>测速地址必须是以 http:// 或 https:// 开头的网址</source>
        <translation>Test URL must start with http:// or https://</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>语言只能填写 system、zh 或 en</source>
        <translation>Language must be system, zh or en</translation>
    </message>
    <message>
        <location line="+46"/>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <location line="+6"/>
        <source>未知的设置项: %1（可用: %2）</source>
        <translation>Unknown setting: %1 (available: %2)</translation>
    </message>
    <message>
        <location filename="../features/settings/settings_view_model.cpp" line="-160"/>
        <source>强制 OpenVPN</source>
        <translation>Force OpenVPN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>自动（按节点选择）</source>
        <translation>Auto (per node)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>openvpn:// 节点仍走 OpenVPN；其余节点也会尝试用 OpenVPN</source>
        <translation>openvpn:// nodes use OpenVPN; other nodes try OpenVPN too</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>非 openvpn:// 节点一律走 xray-core</source>
        <translation>Nodes other than openvpn:// always use xray-core</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>浅色</source>
        <translation>Light</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>深色</source>
        <translation>Dark</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+16"/>
        <source>跟随系统</source>
        <translation>Follow system</translation>
    </message>
    <message>
        <location line="-7"/>
        <source>真实延迟</source>
        <translation>Real latency</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>用户环境：重新运行安装包并勾选 &quot;Install OpenVPN TAP driver&quot;。</source>
        <translation>For users: run the installer again and tick &quot;Install OpenVPN TAP driver&quot;.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>用户环境：安装系统的 openvpn 软件包（如 sudo apt install openvpn）。</source>
        <translation>For users: install the system&apos;s openvpn package (e.g. sudo apt install openvpn).</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>本机没有检测到 %1。OpenVPN 模式需要它。

开发环境：运行 %2 后重新构建。
%3

仍要切换到强制 OpenVPN 吗？</source>
        <translation>%1 was not found on this computer. OpenVPN mode needs it.

For developers: run %2, then rebuild.
%3

Switch to Force OpenVPN anyway?</translation>
    </message>
</context>
<context>
    <name>shell</name>
    <message>
        <location filename="../features/shell/app_context.cpp" line="+25"/>
        <source>无法保存数据 (已保留在内存中，会自动重试)：%1</source>
        <translation>Couldn&apos;t save data (kept in memory, will retry automatically): %1</translation>
    </message>
    <message>
        <location filename="../features/shell/main_shell_view_model.cpp" line="-38"/>
        <source>铂金</source>
        <translation>Platinum</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>青铜</source>
        <translation>Bronze</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>会员</source>
        <translation>Member</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 · 剩 %2 天</source>
        <translation>%1 · %2d left</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>开通会员</source>
        <translation>Get membership</translation>
    </message>
</context>
<context>
    <name>storage</name>
    <message>
        <location filename="../base/storage/local_storage.h" line="+42"/>
        <source>LocalStorage 未初始化</source>
        <translation>LocalStorage is not initialized</translation>
    </message>
</context>
<context>
    <name>subscription</name>
    <message>
        <location filename="../base/protocols/skipped_lines_note.cpp" line="+31"/>
        <source>订阅「%1」跳过 %2 行：</source>
        <translation>Subscription &quot;%1&quot; skipped %2 lines: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <location line="+5"/>
        <source>%1（%2 行）</source>
        <translation>%1 (%2 lines)</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>无法识别或格式错误（%1 行）</source>
        <translation>unrecognized or malformed (%1 lines)</translation>
    </message>
    <message>
        <location filename="../features/subscription/subscription_import.cpp" line="+18"/>
        <source>剪贴板中没有文字</source>
        <translation>No text in the clipboard</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>图片中没有找到二维码</source>
        <translation>No QR code found in the image</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>剪贴板中没有图片</source>
        <translation>No image in the clipboard</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>无法读取图片 %1: %2</source>
        <translation>Can&apos;t read image %1: %2</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>添加成功，解析到 %1 个节点</source>
        <translation>Added, nodes found: %1</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>已添加 %1 个订阅，解析到 %2 个节点</source>
        <translation>Subscriptions added: %1, nodes found: %2</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>；%1 个失败，%2</source>
        <translation>; %1 failed: %2</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>（%1 行无法识别，已忽略）</source>
        <translation> (unrecognized lines ignored: %1)</translation>
    </message>
    <message>
        <location filename="../features/subscription/subscription_texts.cpp" line="+11"/>
        <source>订阅 %1</source>
        <translation>Subscription %1</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>账号已被停用，请联系管理员</source>
        <translation>Your account is disabled, please contact an administrator</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>账号已于 %1 到期，请续费</source>
        <translation>Your account expired on %1, please renew</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>流量已用完，请等待下个周期或升级套餐</source>
        <translation>Your data is used up, wait for the next cycle or upgrade your plan</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>账号正常</source>
        <translation>Account in good standing</translation>
    </message>
    <message>
        <location filename="../sources/subscription_data_source.cpp" line="+43"/>
        <source>拉取订阅失败: %1</source>
        <translation>Failed to fetch subscription: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>内容超过 %1 MiB</source>
        <translation>Content exceeds %1 MiB</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>订阅内容异常: %1</source>
        <translation>Invalid subscription content: %1</translation>
    </message>
    <message>
        <location filename="../state/subscription_list_notifier.cpp" line="+30"/>
        <location filename="../state/vpn_repository.cpp" line="+18"/>
        <source>订阅不存在</source>
        <translation>Subscription not found</translation>
    </message>
    <message>
        <location filename="../state/vpn_repository.cpp" line="-1"/>
        <source>订阅已存在</source>
        <translation>Subscription already exists</translation>
    </message>
</context>
<context>
    <name>vpn</name>
    <message>
        <location filename="../base/vpn/connect_mode.h" line="+25"/>
        <source>仅代理模式</source>
        <translation>Proxy only</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>全局模式（TUN）</source>
        <translation>Global mode (TUN)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>仅代理模式只支持 Xray 节点；OpenVPN 节点请在设置中把连接模式改为全局模式（TUN）</source>
        <translation>Proxy only mode works with Xray nodes only; for OpenVPN nodes, change the connection mode to Global mode (TUN) in Settings</translation>
    </message>
    <message>
        <location filename="../base/vpn/connection_notices.cpp" line="+22"/>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>连接已断开</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>连接意外中断</source>
        <translation>The connection dropped unexpectedly</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>连接失败</source>
        <translation>Connection failed</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>无法建立连接</source>
        <translation>Couldn&apos;t establish a connection</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>无法访问网络</source>
        <translation>No internet access</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>连接仍在，但连通性检查失败</source>
        <translation>Still connected, but the connectivity check failed</translation>
    </message>
    <message>
        <location filename="../base/vpn/state_line.cpp" line="+9"/>
        <source>状态: %1</source>
        <translation>Status: %1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source> [仅代理模式: SOCKS 127.0.0.1:10808, HTTP 127.0.0.1:10809]</source>
        <translation> [Proxy only: SOCKS 127.0.0.1:10808, HTTP 127.0.0.1:10809]</translation>
    </message>
    <message>
        <location line="+5"/>
        <source> (经代理访问正常)</source>
        <translation> (reachable through the proxy)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source> (经代理无法访问)</source>
        <translation> (unreachable through the proxy)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source> (隧道已验证)</source>
        <translation> (tunnel verified)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source> (隧道未通)</source>
        <translation> (tunnel down)</translation>
    </message>
    <message>
        <location filename="../vpn/vpn_manager.cpp" line="+26"/>
        <source>connect() 没有收到 connected 事件, 已超时 12s</source>
        <translation>connect() got no connected event, timed out after 12s</translation>
    </message>
    <message>
        <location line="+247"/>
        <source>申请 VPN 权限失败: %1</source>
        <translation>Failed to request VPN permission: %1</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>节点 &quot;%1&quot; 没有可用的 OpenVPN 配置 (.ovpn 为空)。请检查订阅里的 openvpn:// 节点是否包含 &lt;ca&gt;/&lt;cert&gt;/&lt;key&gt;。</source>
        <translation>Node &quot;%1&quot; has no usable OpenVPN config (.ovpn is empty). Check that the openvpn:// node in the subscription contains &lt;ca&gt;/&lt;cert&gt;/&lt;key&gt;.</translation>
    </message>
    <message>
        <location line="+81"/>
        <source>启动失败: %1</source>
        <translation>Failed to start: %1</translation>
    </message>
    <message>
        <location filename="../vpn/vpn_manager.h" line="+84"/>
        <source>VPN 正在处理中，请稍候</source>
        <translation>The VPN is busy, please wait</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>用户未授予 VPN 权限</source>
        <translation>VPN permission was not granted</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>当前桌面不支持自动设置系统代理，流量仍经隧道；需要时请手动设为 127.0.0.1:10808 (SOCKS) / 10809 (HTTP)</source>
        <translation>This desktop can&apos;t set the system proxy automatically, so traffic still goes through the tunnel. If needed, set it by hand to 127.0.0.1:10808 (SOCKS) / 10809 (HTTP)</translation>
    </message>
</context>
</TS>
