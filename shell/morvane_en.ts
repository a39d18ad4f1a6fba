<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Morvane's texts in English, for desktops whose language is English; compiled by lrelease
     when Morvane is built. The sources are the program's own Japanese texts. -->
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>Morvane</name>
    <message>
        <source>個別設定</source>
        <translation>Per-command settings</translation>
    </message>
    <message>
        <source>ﾊﾞｰｼﾞｮﾝ情報(Morvane) (&amp;A)...</source>
        <translation>&amp;About Morvane...</translation>
    </message>
    <message>
        <source>ネゴシエーションできません</source>
        <translation>Cannot negotiate with the device</translation>
    </message>
    <message>
        <source>%1 文字以内で入力してください。</source>
        <translation>Enter no more than %1 characters.</translation>
    </message>
    <message>
        <source>全ﾌｧｲﾙ(*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>実行ﾌｧｲﾙ(*.exf)</source>
        <translation>Executable files (*.exf)</translation>
    </message>
    <message>
        <source>ｼｽﾃﾑﾌｧｲﾙ(*.ini)</source>
        <translation>System files (*.ini)</translation>
    </message>
    <message>
        <source>ﾊﾟﾗﾒｰﾀﾌｧｲﾙ(*.sys)|*.sys|全ﾌｧｲﾙ(*.*)|*.*||</source>
        <translation>Parameter files (*.sys)|*.sys|All files (*.*)|*.*||</translation>
    </message>
    <message>
        <source> ｵｰﾌﾟﾝｴﾗｰ</source>
        <translation> cannot be opened</translation>
    </message>
    <message>
        <source> ﾌｧｲﾙｻｲｽﾞｴﾗｰ</source>
        <translation> has the wrong size</translation>
    </message>
</context>
<context>
    <name>q417tov32</name>
    <message>
        <source> ただ今，中断処理中です．</source>
        <translation> Cancelling, please wait.</translation>
    </message>
</context>
</TS>
