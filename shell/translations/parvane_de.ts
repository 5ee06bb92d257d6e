<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>CommandLine</name>
    <message>
        <source>Parvane watches your box of a shared document inbox on a web server from the notification area, and sends, moves and opens its documents.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start in the notification area: the window shows only when asked for (as the start at login does).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DocsActions</name>
    <message>
        <source>Your documents</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open &amp;with…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save a &amp;copy…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Details…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Move to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mark as r&amp;ead</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mark as &amp;new</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mark &amp;all as read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Remove from my box…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send a &amp;file…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Icons</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(no box to move to)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove “%1” from your box?

The document stays on the server, and so its name stays taken there: a file sent later under this name is asked for another one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Remove these %n documents from your box?

They stay on the server, and so their names stay taken there: files sent later under these names are asked for other ones.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>“%1” could not be removed from your box. %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The documents could not be removed from your box. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>These documents were no longer in your box:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The documents could not be marked as new. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The documents could not be marked as read. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Move these %n documents to the box “%1”?</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Not every document was moved:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save a Copy of “%1”</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Save Copies of %n Documents in a Folder</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Not every copy was saved:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>State</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, from %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SendFiles</name>
    <message>
        <source>Send a &amp;file…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send a &amp;file to this box…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send Files to Your Box</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send Files to the Box “%1”</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Send</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>frmDescription</name>
    <message>
        <source>%1, for the box &quot;%2&quot;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>Boxes you can send to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send a &amp;file…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S&amp;tart at login</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>frmOpenWith</name>
    <message>
        <source>Open With</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open “%1” &amp;with:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Applications</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Parvane already runs for %1 but does not answer.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
