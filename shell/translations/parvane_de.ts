<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Autostart</name>
    <message>
        <source>the desktop entry %1 cannot be read</source>
        <translation>der Desktop-Eintrag %1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>the folder %1 cannot be made</source>
        <translation>der Ordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>%1 cannot be written (%2)</source>
        <translation>%1 kann nicht geschrieben werden (%2)</translation>
    </message>
    <message>
        <source>%1 cannot be removed (%2)</source>
        <translation>%1 kann nicht entfernt werden (%2)</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Parvane watches your box of a shared document inbox on a web server from the notification area, and sends, moves and opens its documents.</source>
        <translation>Parvane behält vom Benachrichtigungsbereich aus Ihr Postfach in einer gemeinsamen Dokumentenablage auf einem Webserver im Blick und sendet, verschiebt und öffnet dessen Dokumente.</translation>
    </message>
    <message>
        <source>Start in the notification area: the window shows only when asked for (as the start at login does).</source>
        <translation>Im Benachrichtigungsbereich starten: Das Fenster erscheint erst, wenn es verlangt wird (so startet Parvane beim Anmelden).</translation>
    </message>
</context>
<context>
    <name>DocDetailsModel</name>
    <message>
        <source>From</source>
        <translation>Von</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Received</source>
        <translation>Empfangen</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Gelesen</translation>
    </message>
    <message>
        <source>%1, from %2</source>
        <translation>%1, von %2</translation>
    </message>
</context>
<context>
    <name>DocsActions</name>
    <message>
        <source>Your documents</source>
        <translation>Ihre Dokumente</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>Open &amp;with…</source>
        <translation>Öffnen &amp;mit …</translation>
    </message>
    <message>
        <source>Save a &amp;copy…</source>
        <translation>&amp;Kopie speichern …</translation>
    </message>
    <message>
        <source>&amp;Details…</source>
        <translation>&amp;Details …</translation>
    </message>
    <message>
        <source>&amp;Move to</source>
        <translation>&amp;Verschieben nach</translation>
    </message>
    <message>
        <source>Mark as r&amp;ead</source>
        <translation>Als &amp;gelesen markieren</translation>
    </message>
    <message>
        <source>Mark as &amp;new</source>
        <translation>Als n&amp;eu markieren</translation>
    </message>
    <message>
        <source>Mark &amp;all as read</source>
        <translation>A&amp;lle als gelesen markieren</translation>
    </message>
    <message>
        <source>&amp;Remove from my box…</source>
        <translation>&amp;Aus meinem Postfach entfernen …</translation>
    </message>
    <message>
        <source>Send a &amp;file…</source>
        <translation>Eine Datei &amp;senden …</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>A&amp;nsicht</translation>
    </message>
    <message>
        <source>&amp;Icons</source>
        <translation>&amp;Symbole</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Details</translation>
    </message>
    <message>
        <source>(no box to move to)</source>
        <translation>(kein Postfach zum Verschieben)</translation>
    </message>
    <message>
        <source>Remove “%1” from your box?

The document stays on the server, and so its name stays taken there: a file sent later under this name is asked for another one.</source>
        <translation>„%1“ aus Ihrem Postfach entfernen?

Das Dokument bleibt auf dem Server, und sein Name bleibt dort belegt: Wer später eine Datei unter diesem Namen sendet, wird nach einem anderen gefragt.</translation>
    </message>
    <message numerus="yes">
        <source>Remove these %n documents from your box?

They stay on the server, and so their names stay taken there: files sent later under these names are asked for other ones.</source>
        <translation>
            <numerusform>%n Dokument aus Ihrem Postfach entfernen?

Es bleibt auf dem Server, und sein Name bleibt dort belegt: Wer später eine Datei unter diesem Namen sendet, wird nach einem anderen gefragt.</numerusform>
            <numerusform>Diese %n Dokumente aus Ihrem Postfach entfernen?

Sie bleiben auf dem Server, und ihre Namen bleiben dort belegt: Wer später Dateien unter diesen Namen sendet, wird nach anderen gefragt.</numerusform>
        </translation>
    </message>
    <message>
        <source>“%1” could not be removed from your box. %2</source>
        <translation>„%1“ konnte nicht aus Ihrem Postfach entfernt werden. %2</translation>
    </message>
    <message>
        <source>The documents could not be removed from your box. %1</source>
        <translation>Die Dokumente konnten nicht aus Ihrem Postfach entfernt werden. %1</translation>
    </message>
    <message>
        <source>These documents were no longer in your box:</source>
        <translation>Diese Dokumente waren nicht mehr in Ihrem Postfach:</translation>
    </message>
    <message>
        <source>The documents could not be marked as new. %1</source>
        <translation>Die Dokumente konnten nicht als neu markiert werden. %1</translation>
    </message>
    <message>
        <source>The documents could not be marked as read. %1</source>
        <translation>Die Dokumente konnten nicht als gelesen markiert werden. %1</translation>
    </message>
    <message numerus="yes">
        <source>Move these %n documents to the box “%1”?</source>
        <translation>
            <numerusform>%n Dokument in das Postfach „%1“ verschieben?</numerusform>
            <numerusform>Diese %n Dokumente in das Postfach „%1“ verschieben?</numerusform>
        </translation>
    </message>
    <message>
        <source>Not every document was moved:</source>
        <translation>Nicht alle Dokumente wurden verschoben:</translation>
    </message>
    <message>
        <source>Save a Copy of “%1”</source>
        <translation>Kopie von „%1“ speichern</translation>
    </message>
    <message numerus="yes">
        <source>Save Copies of %n Documents in a Folder</source>
        <translation>
            <numerusform>Kopie von %n Dokument in einem Ordner speichern</numerusform>
            <numerusform>Kopien von %n Dokumenten in einem Ordner speichern</numerusform>
        </translation>
    </message>
    <message>
        <source>Not every copy was saved:</source>
        <translation>Nicht alle Kopien wurden gespeichert:</translation>
    </message>
    <message>
        <source>Nothing was given to the box &apos;%1&apos;: it is no longer in your box list.</source>
        <translation>Dem Postfach „%1“ wurde nichts übergeben, denn es steht nicht mehr in Ihrer Postfachliste.</translation>
    </message>
    <message>
        <source>&apos;%1&apos;: a file of that name is already there.</source>
        <translation>„%1“: Dort gibt es bereits eine Datei dieses Namens.</translation>
    </message>
</context>
<context>
    <name>DragDropBridge</name>
    <message>
        <source>Nothing was given to the box &apos;%1&apos;: it is no longer in your box list.</source>
        <translation>Dem Postfach „%1“ wurde nichts übergeben, denn es steht nicht mehr in Ihrer Postfachliste.</translation>
    </message>
</context>
<context>
    <name>ExitGate</name>
    <message>
        <source>Exiting after the current operation</source>
        <translation>Wird nach dem laufenden Vorgang beendet</translation>
    </message>
</context>
<context>
    <name>GioLauncher</name>
    <message>
        <source>%1 could not be opened: %2.</source>
        <translation>%1 konnte nicht geöffnet werden: %2.</translation>
    </message>
    <message>
        <source>No application is set up to open %1.</source>
        <translation>Zum Öffnen von %1 ist keine Anwendung eingerichtet.</translation>
    </message>
    <message>
        <source>%1 could not be opened with %2: %3.</source>
        <translation>%1 konnte nicht mit %2 geöffnet werden: %3.</translation>
    </message>
    <message>
        <source>the application did not start</source>
        <translation>die Anwendung ist nicht gestartet</translation>
    </message>
</context>
<context>
    <name>NewDocumentNotice</name>
    <message>
        <source>Unread document: %1</source>
        <translation>Ungelesenes Dokument: %1</translation>
    </message>
    <message numerus="yes">
        <source>%n unread documents</source>
        <translation>
            <numerusform>%n ungelesenes Dokument</numerusform>
            <numerusform>%n ungelesene Dokumente</numerusform>
        </translation>
    </message>
    <message>
        <source>New document from %1: %2</source>
        <translation>Neues Dokument von %1: %2</translation>
    </message>
    <message>
        <source>New document: %1</source>
        <translation>Neues Dokument: %1</translation>
    </message>
    <message numerus="yes">
        <source>%n new documents</source>
        <translation>
            <numerusform>%n neues Dokument</numerusform>
            <numerusform>%n neue Dokumente</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>NotificationService</name>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>Sending %1</source>
        <translation>%1 wird gesendet</translation>
    </message>
    <message>
        <source>Receiving %1</source>
        <translation>%1 wird empfangen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>QtPrompts</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>Abbre&amp;chen</translation>
    </message>
</context>
<context>
    <name>SendFiles</name>
    <message>
        <source>Send a &amp;file…</source>
        <translation>Eine Datei &amp;senden …</translation>
    </message>
    <message>
        <source>Send a &amp;file to this box…</source>
        <translation>Eine Datei an dieses Postfach &amp;senden …</translation>
    </message>
    <message>
        <source>Send Files to Your Box</source>
        <translation>Dateien an Ihr Postfach senden</translation>
    </message>
    <message>
        <source>Send Files to the Box “%1”</source>
        <translation>Dateien an das Postfach „%1“ senden</translation>
    </message>
    <message>
        <source>&amp;Send</source>
        <translation>&amp;Senden</translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>Parvane: there is no notification area on this desktop to put the icon in; the window stays in use.</source>
        <translation>Parvane: Auf diesem Desktop gibt es keinen Benachrichtigungsbereich für das Symbol; das Fenster bleibt in Gebrauch.</translation>
    </message>
</context>
<context>
    <name>frmDescription</name>
    <message>
        <source>%1, for the box &quot;%2&quot;</source>
        <translation>%1, für das Postfach „%2“</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Send &amp;without description</source>
        <translation>Ohne &amp;Beschreibung senden</translation>
    </message>
    <message>
        <source>&amp;Don&apos;t send</source>
        <translation>&amp;Nicht senden</translation>
    </message>
</context>
<context>
    <name>frmDetails</name>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>File name:</source>
        <translation>Dateiname:</translation>
    </message>
    <message>
        <source>Description:</source>
        <translation>Beschreibung:</translation>
    </message>
    <message>
        <source>Owner:</source>
        <translation>Eigentümer:</translation>
    </message>
    <message>
        <source>Sender:</source>
        <translation>Absender:</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>Received:</source>
        <translation>Empfangen:</translation>
    </message>
    <message>
        <source>On the server:</source>
        <translation>Auf dem Server:</translation>
    </message>
</context>
<context>
    <name>frmLogin</name>
    <message>
        <source>Login</source>
        <translation>Anmeldung</translation>
    </message>
    <message>
        <source>&amp;User Name:</source>
        <translation>&amp;Benutzer:</translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation>&amp;Kennwort:</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>Abbre&amp;chen</translation>
    </message>
    <message>
        <source>&amp;Remember in the keyring</source>
        <translation>Im Schlüsselbund &amp;merken</translation>
    </message>
    <message>
        <source>The server asks you to log in:</source>
        <translation>Der Server verlangt eine Anmeldung:</translation>
    </message>
    <message>
        <source>Login not accepted by the server. Please try again.</source>
        <translation>Der Server hat die Anmeldung nicht angenommen. Bitte versuchen Sie es erneut.</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>Boxes you can send to</source>
        <translation>Postfächer, an die Sie senden können</translation>
    </message>
    <message>
        <source>Send a &amp;file…</source>
        <translation>Eine Datei &amp;senden …</translation>
    </message>
    <message>
        <source>S&amp;tart at login</source>
        <translation>Beim Anmelden s&amp;tarten</translation>
    </message>
    <message>
        <source>&amp;Log in…</source>
        <translation>An&amp;melden …</translation>
    </message>
    <message>
        <source>&amp;Show Parvane</source>
        <translation>Parvane &amp;anzeigen</translation>
    </message>
    <message>
        <source>Setti&amp;ngs…</source>
        <translation>&amp;Einstellungen …</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>No keyring (Secret Service) answers on this desktop.</source>
        <translation>Auf diesem Desktop antwortet kein Schlüsselbund (Secret Service).</translation>
    </message>
    <message>
        <source>Parvane needs a server and a box to work with. Set them up now, or quit Parvane?</source>
        <translation>Parvane braucht einen Server und ein Postfach, mit denen es arbeiten kann. Möchten Sie beides jetzt einrichten oder Parvane beenden?</translation>
    </message>
    <message>
        <source>&amp;Set up…</source>
        <translation>&amp;Einrichten …</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>New documents in the box</source>
        <translation>Neue Dokumente im Postfach</translation>
    </message>
    <message>
        <source>Parvane cannot start at login: %1.</source>
        <translation>Parvane kann nicht beim Anmelden starten: %1.</translation>
    </message>
    <message>
        <source>Parvane cannot stop starting at login: %1.</source>
        <translation>Parvane kann das Starten beim Anmelden nicht abstellen: %1.</translation>
    </message>
    <message>
        <source>No application on this computer is set up for documents like &apos;%1&apos;.</source>
        <translation>Auf diesem Computer ist keine Anwendung für Dokumente wie „%1“ eingerichtet.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; cannot be opened with another application: %2.</source>
        <translation>„%1“ kann nicht mit einer anderen Anwendung geöffnet werden: %2.</translation>
    </message>
    <message>
        <source>Parvane is busy</source>
        <translation>Parvane ist beschäftigt</translation>
    </message>
</context>
<context>
    <name>frmOpenWith</name>
    <message>
        <source>Open With</source>
        <translation>Öffnen mit</translation>
    </message>
    <message>
        <source>Open “%1” &amp;with:</source>
        <translation>„%1“ öffnen &amp;mit:</translation>
    </message>
    <message>
        <source>Applications</source>
        <translation>Anwendungen</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>Abbre&amp;chen</translation>
    </message>
</context>
<context>
    <name>frmSetup</name>
    <message>
        <source>Parvane Setup</source>
        <translation>Parvane einrichten</translation>
    </message>
    <message>
        <source>Server &amp;root:</source>
        <translation>Server&amp;adresse:</translation>
    </message>
    <message>
        <source>&amp;Box name:</source>
        <translation>&amp;Postfachname:</translation>
    </message>
    <message>
        <source>Will be saved as %1</source>
        <translation>Wird gespeichert als %1</translation>
    </message>
    <message>
        <source>&amp;Check</source>
        <translation>Prü&amp;fen</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Cance&amp;l</source>
        <translation>Abbre&amp;chen</translation>
    </message>
    <message>
        <source>Reading the box file...</source>
        <translation>Die Postfachdatei wird gelesen …</translation>
    </message>
    <message>
        <source>Check did not find the box &quot;%1&quot; there:
%2

Save it all the same?</source>
        <translation>Die Prüfung hat das Postfach „%1“ dort nicht gefunden:
%2

Trotzdem speichern?</translation>
    </message>
    <message>
        <source>Save &amp;all the same</source>
        <translation>&amp;Trotzdem speichern</translation>
    </message>
    <message>
        <source>&amp;Go back</source>
        <translation>&amp;Zurück</translation>
    </message>
</context>
<context>
    <name>frmWaitForProcess</name>
    <message>
        <source>When you are done using the external tool, click the Done button below to close this window.</source>
        <translation>Wenn Sie mit dem externen Programm fertig sind, klicken Sie unten auf „Fertig“, um dieses Fenster zu schließen.</translation>
    </message>
    <message>
        <source>&amp;Done</source>
        <translation>&amp;Fertig</translation>
    </message>
    <message>
        <source>“%1” is open.</source>
        <translation>„%1“ ist geöffnet.</translation>
    </message>
    <message>
        <source>%1 is open</source>
        <translation>%1 ist geöffnet</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Parvane already runs for %1 but does not answer.</source>
        <translation>Parvane läuft bereits für %1, antwortet aber nicht.</translation>
    </message>
</context>
</TS>
