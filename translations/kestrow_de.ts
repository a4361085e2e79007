<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>AboutBox</name>
    <message>
        <source>About: Kestrow</source>
        <translation>Über: Kestrow</translation>
    </message>
    <message>
        <source>Disc</source>
        <translation>Datenträger</translation>
    </message>
    <message>
        <source>version: 4.0</source>
        <translation>Version: 4.0</translation>
    </message>
    <message>
        <source>Kestrow Manual</source>
        <translation>Kestrow-Handbuch</translation>
    </message>
</context>
<context>
    <name>AddToBurnListDialog</name>
    <message>
        <source>Add to Burn List</source>
        <translation>Zur Brennliste hinzufügen</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Hinzufügen</translation>
    </message>
</context>
<context>
    <name>BurnDetails</name>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>%1 written</source>
        <translation>%1 geschrieben</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>noch %1</translation>
    </message>
</context>
<context>
    <name>BurnErrorWindow</name>
    <message>
        <source>Kestrow: Error</source>
        <translation>Kestrow: Fehler</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>There has been an error while burning the disk:</source>
        <translation>Beim Brennen des Datenträgers ist ein Fehler aufgetreten:</translation>
    </message>
    <message>
        <source>Label:</source>
        <translation>Beschriftung:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>BurnFinishedWindow</name>
    <message>
        <source>Kestrow: Burn OK</source>
        <translation>Kestrow: Brennen erfolgreich</translation>
    </message>
    <message>
        <source>Disc</source>
        <translation>Datenträger</translation>
    </message>
    <message>
        <source>The burn has completed successfully.</source>
        <translation>Brennen erfolgreich abgeschlossen.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>BurnSettingsWindow</name>
    <message>
        <source>Burn Settings</source>
        <translation>Brenneinstellungen</translation>
    </message>
    <message>
        <source>Burn Speed:</source>
        <translation>Brenntempo:</translation>
    </message>
    <message>
        <source>Burn Speed</source>
        <translation>Brenntempo</translation>
    </message>
    <message>
        <source>Verify after burn.</source>
        <translation>Nach dem Brennen überprüfen.</translation>
    </message>
    <message>
        <source>Eject when done.</source>
        <translation>Danach auswerfen.</translation>
    </message>
    <message>
        <source>Test only, don&apos;t burn.</source>
        <translation>Nur testen, nicht brennen.</translation>
    </message>
    <message>
        <source>Finalize Disk After This Burn</source>
        <translation>Datenträger danach abschließen</translation>
    </message>
    <message>
        <source>Only new and changed files</source>
        <translation>Nur neue und geänderte Dateien</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>%1 of %2 are new or changed</source>
        <translation>%1 von %2 sind neu oder geändert</translation>
    </message>
    <message>
        <source>Comparing with the disc...</source>
        <translation>Vergleich mit dem Datenträger...</translation>
    </message>
    <message>
        <source>The disc could not be compared: %1</source>
        <translation>Der Datenträger konnte nicht verglichen werden: %1</translation>
    </message>
</context>
<context>
    <name>BurnStatusWindow</name>
    <message>
        <source>Disc</source>
        <translation>Datenträger</translation>
    </message>
    <message>
        <source>Burn Status:</source>
        <translation>Brennstatus:</translation>
    </message>
    <message>
        <source>Label:</source>
        <translation>Beschriftung:</translation>
    </message>
    <message>
        <source>Burn Details</source>
        <translation>Brenndetails</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>If you abort the burning process you may be left with a useless disk and any other sessions on the disk may not be readable either. Are you sure you want to abort this burn?</source>
        <translation>Ein Abbruch kann den Datenträger unbrauchbar machen, und auch seine anderen Sitzungen sind dann vielleicht nicht mehr lesbar. Möchten Sie wirklich abbrechen?</translation>
    </message>
    <message>
        <source>Stopping Burn...</source>
        <translation>Brennvorgang wird abgebrochen...</translation>
    </message>
</context>
<context>
    <name>BurnerInfoWindow</name>
    <message>
        <source>Burner Information</source>
        <translation>Brennerinformationen</translation>
    </message>
    <message>
        <source>Disk Burner Information:</source>
        <translation>Informationen zum Brenner:</translation>
    </message>
    <message>
        <source>Manufacturer:</source>
        <translation>Hersteller:</translation>
    </message>
    <message>
        <source>Product Name:</source>
        <translation>Produktname:</translation>
    </message>
    <message>
        <source>Location:</source>
        <translation>Einbauort:</translation>
    </message>
    <message>
        <source>Connection Method:</source>
        <translation>Anschluss:</translation>
    </message>
    <message>
        <source>Firmware Revision:</source>
        <translation>Firmware-Version:</translation>
    </message>
    <message>
        <source>OS Supported:</source>
        <translation>Unterstützt:</translation>
    </message>
    <message>
        <source>Underrun Protection:</source>
        <translation>Underrun-Schutz:</translation>
    </message>
    <message>
        <source>Write Capable:</source>
        <translation>Kann schreiben:</translation>
    </message>
    <message>
        <source>Can Write CDR:</source>
        <translation>Schreibt CD-R:</translation>
    </message>
    <message>
        <source>Can Write CDRW:</source>
        <translation>Schreibt CD-RW:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>JA</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>NEIN</translation>
    </message>
    <message>
        <source>You may not open %1. Ask your administrator for read and write access to it.</source>
        <translation>Sie dürfen %1 nicht öffnen. Bitten Sie Ihren Administrator um Lese- und Schreibrechte dafür.</translation>
    </message>
    <message>
        <source>You may not open %1: it belongs to the group &quot;%2&quot;. Join that group (sudo usermod -aG %2 $USER), then log out and log in again.</source>
        <translation>Sie dürfen %1 nicht öffnen: Es gehört der Gruppe „%2“. Treten Sie dieser Gruppe bei (sudo usermod -aG %2 $USER), melden Sie sich dann ab und wieder an.</translation>
    </message>
    <message>
        <source>this burner</source>
        <translation>diesen Brenner</translation>
    </message>
    <message>
        <source>beta</source>
        <translation>Beta</translation>
    </message>
    <message>
        <source>Internal</source>
        <translation>Intern</translation>
    </message>
    <message>
        <source>External</source>
        <translation>Extern</translation>
    </message>
</context>
<context>
    <name>CCDR</name>
    <message>
        <source>unable to set speed as requested, defaulting to max speed</source>
        <translation>Die gewünschte Geschwindigkeit lässt sich nicht einstellen, es wird mit der höchsten gebrannt.</translation>
    </message>
    <message>
        <source>Something odd, the count is 0 for items to burn</source>
        <translation>Seltsam: Es gibt 0 Objekte zum Brennen.</translation>
    </message>
</context>
<context>
    <name>CFileToBurn</name>
    <message numerus="yes">
        <source>(%n items)</source>
        <translation>
            <numerusform>(%n Objekt)</numerusform>
            <numerusform>(%n Objekte)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CSuperList</name>
    <message numerus="yes">
        <source>Total: %1  for %n files.</source>
        <translation>
            <numerusform>Gesamt: %1  für %n Datei.</numerusform>
            <numerusform>Gesamt: %1  für %n Dateien.</numerusform>
        </translation>
    </message>
    <message>
        <source>The item &quot;%1&quot; cannot be burned: its name is not valid UTF-8 text. Rename it, or drop the folder that holds it.</source>
        <translation>Das Objekt „%1“ kann nicht gebrannt werden: Sein Name ist kein gültiger UTF-8-Text. Benennen Sie es um oder ziehen Sie den Ordner herein, der es enthält.</translation>
    </message>
</context>
<context>
    <name>CXML</name>
    <message>
        <source>Error: LoadFromString: unable to turn inBuffer into a CFBinaryObject</source>
        <translation>Fehler: Die Einstellungen lassen sich nicht einlesen.</translation>
    </message>
    <message>
        <source>Error: LoadFromString: unable to parse inBuffer into valid XML</source>
        <translation>Fehler: Die Einstellungen ergeben kein gültiges XML.</translation>
    </message>
    <message>
        <source>Unable to open the settings file: %1</source>
        <translation>Die Einstellungsdatei kann nicht geöffnet werden: %1</translation>
    </message>
    <message>
        <source>Unable to parse the settings file: %1</source>
        <translation>Die Einstellungsdatei ist nicht verständlich: %1</translation>
    </message>
    <message>
        <source>Unable to load the plist file %1</source>
        <translation>Die plist-Datei %1 kann nicht geladen werden.</translation>
    </message>
    <message>
        <source>Unable to parse the plist file: %1</source>
        <translation>Die plist-Datei ist nicht verständlich: %1</translation>
    </message>
    <message>
        <source>Some settings of the file %1 are nested too deeply to be read.</source>
        <translation>Einige Einstellungen der Datei %1 sind zu tief verschachtelt, um gelesen zu werden.</translation>
    </message>
    <message>
        <source>Unable to create XML output file</source>
        <translation>Die XML-Datei kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>UNable to create text XML output file</source>
        <translation>Die XML-Textdatei kann nicht geschrieben werden.</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Kestrow writes files and folders to recordable discs, one session at a time.</source>
        <translation>Kestrow schreibt Dateien und Ordner auf beschreibbare Datenträger, eine Sitzung nach der anderen.</translation>
    </message>
    <message>
        <source>Shows this help and exits.</source>
        <translation>Zeigt diese Hilfe und beendet sich.</translation>
    </message>
    <message>
        <source>Shows the version and exits.</source>
        <translation>Zeigt die Version und beendet sich.</translation>
    </message>
    <message>
        <source>Try &apos;%1 --help&apos; for more information.</source>
        <translation>Mehr dazu mit „%1 --help“.</translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;</source>
        <translation>unerwartetes Argument „%1“</translation>
    </message>
    <message>
        <source>Usage: %1 [options]</source>
        <translation>Aufruf: %1 [Optionen]</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>Optionen:</translation>
    </message>
    <message>
        <source>Settings are kept in ~/.config/Kestrow Preferences, running numbers of volume
names in ~/.config/Kestrow Database, and the disc of the disc-image burner in
~/Documents/Kestrow Disc Image.iso. See kestrow(1).
</source>
        <translation>Die Einstellungen liegen in ~/.config/Kestrow Preferences, die laufenden Nummern
der Volumenamen in ~/.config/Kestrow Database und der Datenträger des
Abbild-Brenners in ~/Documents/Kestrow Disc Image.iso. Siehe kestrow(1).
</translation>
    </message>
</context>
<context>
    <name>DatabaseModule</name>
    <message>
        <source>Your volume name database has been updated by a more recent version of Kestrow. Volume name indexing is disabled now, you should use the most recent version.</source>
        <translation>Ihre Datenbank der Volumenamen wurde von einer neueren Version von Kestrow aktualisiert. Die Nummerierung der Volumenamen ist nun abgeschaltet; verwenden Sie die neueste Version.</translation>
    </message>
</context>
<context>
    <name>DiscCheck</name>
    <message>
        <source>the data read back differ from the checksum recorded when it was written.</source>
        <translation>Die zurückgelesenen Daten weichen von der beim Schreiben aufgezeichneten Prüfsumme ab.</translation>
    </message>
    <message>
        <source>Session %1</source>
        <translation>Sitzung %1</translation>
    </message>
    <message>
        <source>%1: it cannot be read at block %2.</source>
        <translation>%1: nicht lesbar bei Block %2.</translation>
    </message>
    <message>
        <source>Session %1: it cannot be read at block %2.</source>
        <translation>Sitzung %1: nicht lesbar bei Block %2.</translation>
    </message>
    <message>
        <source>/%1: it cannot be read: %2</source>
        <translation>/%1: nicht lesbar: %2</translation>
    </message>
    <message>
        <source>The disc holds no session.</source>
        <translation>Der Datenträger enthält keine Sitzung.</translation>
    </message>
    <message>
        <source>The tree of the last session cannot be read: %1</source>
        <translation>Der Verzeichnisbaum der letzten Sitzung ist nicht lesbar: %1</translation>
    </message>
</context>
<context>
    <name>DiscContentsWindow</name>
    <message>
        <source>Disc Contents</source>
        <translation>Datenträgerinhalt</translation>
    </message>
    <message>
        <source>Sessions:</source>
        <translation>Sitzungen:</translation>
    </message>
    <message>
        <source>Sessions</source>
        <translation>Sitzungen</translation>
    </message>
    <message>
        <source>Session</source>
        <translation>Sitzung</translation>
    </message>
    <message>
        <source>Volume Name</source>
        <translation>Volumename</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Search:</source>
        <translation>Suchen:</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Name contains</source>
        <translation>Name enthält</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>Inhalt</translation>
    </message>
    <message>
        <source>Results</source>
        <translation>Ergebnisse</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Check Disc</source>
        <translation>Datenträger prüfen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Restore...</source>
        <translation>Wiederherstellen...</translation>
    </message>
    <message>
        <source>The contents of this disc cannot be read.</source>
        <translation>Der Inhalt dieses Datenträgers ist nicht lesbar.</translation>
    </message>
    <message>
        <source>Reading the disc...</source>
        <translation>Datenträger wird gelesen...</translation>
    </message>
    <message>
        <source>Link to %1</source>
        <translation>Verknüpfung auf %1</translation>
    </message>
    <message>
        <source>%1 %2, %3 %4, %5.</source>
        <translation>%1 %2, %3 %4, %5.</translation>
    </message>
    <message>
        <source>session</source>
        <translation>Sitzung</translation>
    </message>
    <message>
        <source>sessions</source>
        <translation>Sitzungen</translation>
    </message>
    <message>
        <source>file</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Restore To</source>
        <translation>Wiederherstellen nach</translation>
    </message>
    <message>
        <source>Restoring to &quot;%1&quot;...</source>
        <translation>Wiederherstellen nach „%1“...</translation>
    </message>
    <message>
        <source>1 item</source>
        <translation>1 Objekt</translation>
    </message>
    <message>
        <source>%1 items</source>
        <translation>%1 Objekte</translation>
    </message>
    <message>
        <source>The restore was stopped after %1.</source>
        <translation>Das Wiederherstellen wurde nach %1 angehalten.</translation>
    </message>
    <message>
        <source>%1 restored to &quot;%2&quot;.</source>
        <translation>%1 nach „%2“ wiederhergestellt.</translation>
    </message>
    <message>
        <source>These items were not restored:</source>
        <translation>Diese Objekte wurden nicht wiederhergestellt:</translation>
    </message>
    <message>
        <source>Checking the disc...</source>
        <translation>Datenträger wird geprüft...</translation>
    </message>
    <message>
        <source>Damaged:</source>
        <translation>Beschädigt:</translation>
    </message>
    <message>
        <source>Stopping...</source>
        <translation>Wird angehalten...</translation>
    </message>
</context>
<context>
    <name>DiscNames</name>
    <message>
        <source>(left out of the Windows names: the path is too long)</source>
        <translation>(fehlt bei den Windows-Namen: der Pfad ist zu lang)</translation>
    </message>
    <message>
        <source>Some names are too long for the disc and will be changed there. Linux reads the full names (Rock Ridge), except names longer than 255 bytes; Windows reads names of at most 64 characters (Joliet), and the volume name keeps 16 characters:</source>
        <translation>Einige Namen sind für den Datenträger zu lang und werden dort geändert. Linux liest die vollständigen Namen (Rock Ridge), außer Namen über 255 Bytes; Windows liest Namen mit höchstens 64 Zeichen (Joliet), und der Volumename behält 16 Zeichen:</translation>
    </message>
    <message>
        <source>
and %1 more</source>
        <translation>
und %1 weitere</translation>
    </message>
</context>
<context>
    <name>DiscReader</name>
    <message>
        <source>The check was stopped.</source>
        <translation>Die Prüfung wurde angehalten.</translation>
    </message>
    <message>
        <source>1 damaged item was found.</source>
        <translation>1 beschädigtes Objekt wurde gefunden.</translation>
    </message>
    <message>
        <source>%1 damaged items were found.</source>
        <translation>%1 beschädigte Objekte wurden gefunden.</translation>
    </message>
    <message>
        <source>There are no checksums on this disc: it was read to the end without errors, but its contents cannot be checked.</source>
        <translation>Dieser Datenträger enthält keine Prüfsummen: Er wurde ohne Fehler bis zum Ende gelesen, sein Inhalt lässt sich aber nicht prüfen.</translation>
    </message>
    <message>
        <source>%1 of %2 sessions read back correctly; the others carry no checksums.</source>
        <translation>%1 von %2 Sitzungen wurden fehlerfrei zurückgelesen; die übrigen haben keine Prüfsummen.</translation>
    </message>
    <message>
        <source>All %1 sessions read back correctly</source>
        <translation>Alle %1 Sitzungen wurden fehlerfrei zurückgelesen</translation>
    </message>
    <message>
        <source>The disc is already up to date: no file has been added or changed since the last burn.</source>
        <translation>Der Datenträger ist bereits aktuell: Seit dem letzten Brennen wurde keine Datei hinzugefügt oder geändert.</translation>
    </message>
    <message>
        <source>The comparison was stopped.</source>
        <translation>Der Vergleich wurde angehalten.</translation>
    </message>
    <message>
        <source>There is no disc in the burner.</source>
        <translation>Im Brenner liegt kein Datenträger.</translation>
    </message>
    <message>
        <source>The disc cannot be read.</source>
        <translation>Der Datenträger ist nicht lesbar.</translation>
    </message>
    <message>
        <source>The disc&apos;s contents cannot be read.</source>
        <translation>Der Inhalt des Datenträgers ist nicht lesbar.</translation>
    </message>
    <message>
        <source>The disc&apos;s contents cannot be read: %1</source>
        <translation>Der Inhalt des Datenträgers ist nicht lesbar: %1</translation>
    </message>
</context>
<context>
    <name>DiscRestore</name>
    <message>
        <source>The name is not allowed in a folder, so this item was not restored.</source>
        <translation>Der Name ist in einem Ordner nicht erlaubt, daher wurde dieses Objekt nicht wiederhergestellt.</translation>
    </message>
    <message>
        <source>Devices and other special files are not restored.</source>
        <translation>Geräte und andere Spezialdateien werden nicht wiederhergestellt.</translation>
    </message>
    <message>
        <source>The file cannot be read from the disc: %1</source>
        <translation>Die Datei ist auf dem Datenträger nicht lesbar: %1</translation>
    </message>
    <message>
        <source>The copy cannot be written: %1</source>
        <translation>Die Kopie kann nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be opened: %2</source>
        <translation>Der Ordner „%1“ kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>The item is no longer on the disc.</source>
        <translation>Das Objekt ist nicht mehr auf dem Datenträger.</translation>
    </message>
</context>
<context>
    <name>IPhotoLibrary</name>
    <message>
        <source>I could not locate your iPhoto library file so I cannot backup anything from it. You may have an earlier, unsupported version of iPhoto.</source>
        <translation>Ihre iPhoto-Mediathek wurde nicht gefunden, daher kann nichts aus ihr gesichert werden. Vielleicht haben Sie eine ältere, nicht unterstützte Version von iPhoto.</translation>
    </message>
    <message>
        <source>The album data could not be found inside the iphoto library folder. You might have an earlier, incompatible version of iPhoto.</source>
        <translation>Die Albumdaten wurden im Ordner der iPhoto-Mediathek nicht gefunden. Vielleicht haben Sie eine ältere, inkompatible Version von iPhoto.</translation>
    </message>
    <message>
        <source>I am unable to open the album data file inside your iPhoto database folder.</source>
        <translation>Die Albumdaten-Datei im Ordner Ihrer iPhoto-Datenbank lässt sich nicht öffnen.</translation>
    </message>
    <message>
        <source>I am unable to understand any data in the iphoto library, you may have an older version of iPhoto, sorry.</source>
        <translation>Die Daten der iPhoto-Mediathek sind leider nicht verständlich; vielleicht haben Sie eine ältere Version von iPhoto.</translation>
    </message>
    <message>
        <source>%1  contains %2 images. </source>
        <translation>%1  enthält %2 Bilder. </translation>
    </message>
    <message>
        <source>%1 through %2</source>
        <translation>%1 bis %2</translation>
    </message>
    <message>
        <source>Organized into %1 Rolls and %2 Albums.</source>
        <translation>Geordnet in %1 Filme und %2 Alben.</translation>
    </message>
</context>
<context>
    <name>IPhotoWindow</name>
    <message>
        <source>iPhoto Backup</source>
        <translation>iPhoto-Sicherung</translation>
    </message>
    <message>
        <source>Backup By Date</source>
        <translation>Nach Datum sichern</translation>
    </message>
    <message>
        <source>Backup By Roll</source>
        <translation>Nach Film sichern</translation>
    </message>
    <message>
        <source>Backup By Album</source>
        <translation>Nach Album sichern</translation>
    </message>
    <message>
        <source>Backup By</source>
        <translation>Sichern nach</translation>
    </message>
    <message>
        <source>Begin Selection</source>
        <translation>Auswahl ab</translation>
    </message>
    <message>
        <source>End Selection</source>
        <translation>Auswahl bis</translation>
    </message>
    <message>
        <source>Select Rolls:</source>
        <translation>Filme wählen:</translation>
    </message>
    <message>
        <source>Select Rolls</source>
        <translation>Filme wählen</translation>
    </message>
    <message>
        <source>Select Albums:</source>
        <translation>Alben wählen:</translation>
    </message>
    <message>
        <source>Select Albums</source>
        <translation>Alben wählen</translation>
    </message>
    <message>
        <source>No Images Selected:</source>
        <translation>Keine Bilder ausgewählt:</translation>
    </message>
    <message>
        <source>Selected Images</source>
        <translation>Ausgewählte Bilder</translation>
    </message>
    <message>
        <source>Picture</source>
        <translation>Bild</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Add Selected</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Kestrow Photo Backup: %1</source>
        <translation>Kestrow-Fotosicherung: %1</translation>
    </message>
    <message>
        <source>%1 Images Selected. ( %2 )</source>
        <translation>%1 Bilder ausgewählt. ( %2 )</translation>
    </message>
    <message>
        <source>1 image was left out because its file is missing or cannot be read.</source>
        <translation>1 Bild wurde ausgelassen, weil seine Datei fehlt oder nicht lesbar ist.</translation>
    </message>
    <message>
        <source>%1 images were left out because their files are missing or cannot be read.</source>
        <translation>%1 Bilder wurden ausgelassen, weil ihre Dateien fehlen oder nicht lesbar sind.</translation>
    </message>
</context>
<context>
    <name>IsoTreeBuilder</name>
    <message>
        <source>The folder &quot;%1&quot; could not be added: %2</source>
        <translation>Der Ordner „%1“ konnte nicht hinzugefügt werden: %2</translation>
    </message>
    <message>
        <source>The item &quot;%1&quot; cannot be read: %2.</source>
        <translation>Das Objekt „%1“ ist nicht lesbar: %2.</translation>
    </message>
    <message>
        <source>The item &quot;%1&quot; cannot be read.</source>
        <translation>Das Objekt „%1“ ist nicht lesbar.</translation>
    </message>
    <message>
        <source>The item &quot;%1&quot; could not be added: %2</source>
        <translation>Das Objekt „%1“ konnte nicht hinzugefügt werden: %2</translation>
    </message>
</context>
<context>
    <name>IsoburnBurn</name>
    <message>
        <source>The burn was cancelled.</source>
        <translation>Der Brennvorgang wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The last burn to this disc did not finish, and the disc cannot take another session. Erase the disc, then burn again.</source>
        <translation>Der letzte Brennvorgang auf diesen Datenträger wurde nicht beendet, und der Datenträger kann keine weitere Sitzung aufnehmen. Löschen Sie den Datenträger und brennen Sie dann erneut.</translation>
    </message>
    <message>
        <source>The last burn to this disc did not finish, and the disc cannot take another session. Use a new disc.</source>
        <translation>Der letzte Brennvorgang auf diesen Datenträger wurde nicht beendet, und der Datenträger kann keine weitere Sitzung aufnehmen. Verwenden Sie einen neuen Datenträger.</translation>
    </message>
    <message>
        <source>The disc image &quot;%1&quot; was replaced or removed by another program while the session was being written. The file now at that path does not hold a good session; erase it or put the disc image back.</source>
        <translation>Das Datenträgerabbild „%1“ wurde von einem anderen Programm ersetzt oder entfernt, während die Sitzung geschrieben wurde. Die Datei, die jetzt dort liegt, enthält keine gültige Sitzung; löschen Sie sie oder legen Sie das Datenträgerabbild zurück.</translation>
    </message>
    <message>
        <source>The disc image &quot;%1&quot; was replaced or removed by another program during the burn. Nothing was written to it; try again.</source>
        <translation>Das Datenträgerabbild „%1“ wurde während des Brennens von einem anderen Programm ersetzt oder entfernt. Es wurde nichts hineingeschrieben; versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>There is no disc in the burner.</source>
        <translation>Im Brenner liegt kein Datenträger.</translation>
    </message>
    <message>
        <source>The disc&apos;s last session cannot be read (the disc is damaged or cut short), so no session can be added to it. Nothing was written.</source>
        <translation>Die letzte Sitzung des Datenträgers ist nicht lesbar (der Datenträger ist beschädigt oder abgeschnitten), daher kann keine Sitzung hinzugefügt werden. Es wurde nichts geschrieben.</translation>
    </message>
    <message>
        <source>The disc is closed or full and cannot take another session.</source>
        <translation>Der Datenträger ist abgeschlossen oder voll und kann keine weitere Sitzung aufnehmen.</translation>
    </message>
    <message>
        <source>The disc could not be formatted.</source>
        <translation>Der Datenträger konnte nicht formatiert werden.</translation>
    </message>
    <message>
        <source>The earlier sessions of the disc cannot be read.</source>
        <translation>Die früheren Sitzungen des Datenträgers sind nicht lesbar.</translation>
    </message>
    <message>
        <source>The session cannot be prepared.</source>
        <translation>Die Sitzung kann nicht vorbereitet werden.</translation>
    </message>
    <message>
        <source>The session needs %1 blocks but the disc has only %2 blocks free.</source>
        <translation>Die Sitzung braucht %1 Blöcke, auf dem Datenträger sind aber nur %2 Blöcke frei.</translation>
    </message>
    <message>
        <source>The new session cannot be read back.</source>
        <translation>Die neue Sitzung kann nicht zurückgelesen werden.</translation>
    </message>
    <message>
        <source>The new session carries no checksum to verify.</source>
        <translation>Die neue Sitzung hat keine Prüfsumme zum Überprüfen.</translation>
    </message>
    <message>
        <source>The checksum cannot be computed.</source>
        <translation>Die Prüfsumme kann nicht berechnet werden.</translation>
    </message>
    <message>
        <source>The new session cannot be read back at block %1.</source>
        <translation>Die neue Sitzung kann bei Block %1 nicht zurückgelesen werden.</translation>
    </message>
    <message>
        <source>The data read back from the disc differ from what was written.</source>
        <translation>Die vom Datenträger zurückgelesenen Daten weichen vom Geschriebenen ab.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; cannot be read.</source>
        <translation>Die Datei „%1“ ist nicht lesbar.</translation>
    </message>
    <message>
        <source>The session could not be written.</source>
        <translation>Die Sitzung konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The new session could not be completed.</source>
        <translation>Die neue Sitzung konnte nicht abgeschlossen werden.</translation>
    </message>
</context>
<context>
    <name>IsoburnDevice</name>
    <message>
        <source>The burner %1 cannot be opened.</source>
        <translation>Der Brenner %1 kann nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>Ask your administrator for read and write access to %1.</source>
        <translation>Bitten Sie Ihren Administrator um Lese- und Schreibrechte für %1.</translation>
    </message>
    <message>
        <source>The device belongs to the group &quot;%1&quot;: join that group (sudo usermod -aG %1 $USER), then log out and log in again.</source>
        <translation>Das Gerät gehört der Gruppe „%1“: Treten Sie dieser Gruppe bei (sudo usermod -aG %1 $USER), melden Sie sich dann ab und wieder an.</translation>
    </message>
    <message>
        <source>The disc image &quot;%1&quot; is a folder, not a file. Move the folder away to use the disc image.</source>
        <translation>Das Datenträgerabbild „%1“ ist ein Ordner, keine Datei. Verschieben Sie den Ordner, um das Datenträgerabbild zu verwenden.</translation>
    </message>
    <message>
        <source>it is on a read-only file system</source>
        <translation>es liegt auf einem schreibgeschützten Dateisystem</translation>
    </message>
    <message>
        <source>The disc image &quot;%1&quot; cannot be created or written: %2.</source>
        <translation>Das Datenträgerabbild „%1“ kann nicht angelegt oder geschrieben werden: %2.</translation>
    </message>
    <message>
        <source>The disc image &quot;%1&quot; cannot be written: %2. Its sessions can be read, but nothing can be added to it or erased.</source>
        <translation>Das Datenträgerabbild „%1“ kann nicht geschrieben werden: %2. Seine Sitzungen sind lesbar, es kann aber nichts hinzugefügt oder gelöscht werden.</translation>
    </message>
    <message>
        <source>The disc image &quot;%1&quot; is not a regular file.</source>
        <translation>Das Datenträgerabbild „%1“ ist keine normale Datei.</translation>
    </message>
    <message>
        <source>The disc image &quot;%1&quot; is in use by another program.</source>
        <translation>Das Datenträgerabbild „%1“ wird von einem anderen Programm verwendet.</translation>
    </message>
    <message>
        <source>The burner %1 is no longer connected.</source>
        <translation>Der Brenner %1 ist nicht mehr angeschlossen.</translation>
    </message>
    <message>
        <source>You may not use the burner %1. </source>
        <translation>Sie dürfen den Brenner %1 nicht verwenden. </translation>
    </message>
    <message>
        <source>The burner %1 cannot be opened: %2</source>
        <translation>Der Brenner %1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>The disc in %1 is mounted and the system refused to unmount it: %2</source>
        <translation>Der Datenträger in %1 ist eingehängt, und das System hat das Aushängen verweigert: %2</translation>
    </message>
    <message>
        <source>The burner is busy.</source>
        <translation>Der Brenner ist belegt.</translation>
    </message>
    <message>
        <source>The disc recording libraries could not be started.</source>
        <translation>Die Bibliotheken zum Brennen konnten nicht gestartet werden.</translation>
    </message>
    <message>
        <source>The disc image &quot;%1&quot; is mounted.</source>
        <translation>Das Datenträgerabbild „%1“ ist eingehängt.</translation>
    </message>
    <message>
        <source>The disc in %1 is mounted. Kestrow asks the system to unmount it when you choose the burner or press Burn.</source>
        <translation>Der Datenträger in %1 ist eingehängt. Kestrow bittet das System, ihn auszuhängen, wenn Sie den Brenner wählen oder auf „Brennen“ drücken.</translation>
    </message>
    <message>
        <source>The burner %1 is in use by another program.</source>
        <translation>Der Brenner %1 wird von einem anderen Programm verwendet.</translation>
    </message>
    <message>
        <source>A burn to the disc in %1 did not finish and left its last track damaged: the disc cannot take another session.</source>
        <translation>Ein Brennvorgang auf den Datenträger in %1 wurde nicht beendet und hat dessen letzten Track beschädigt: Der Datenträger kann keine weitere Sitzung aufnehmen.</translation>
    </message>
    <message>
        <source>The last session of the disc image &quot;%1&quot; cannot be read: the file is cut short or damaged. Nothing can be added to it; erase it to use it again.</source>
        <translation>Die letzte Sitzung des Datenträgerabbilds „%1“ ist nicht lesbar: Die Datei ist abgeschnitten oder beschädigt. Es kann nichts hinzugefügt werden; löschen Sie es, um es wieder zu verwenden.</translation>
    </message>
    <message>
        <source>Only the disc image can be emptied.</source>
        <translation>Nur das Datenträgerabbild kann geleert werden.</translation>
    </message>
    <message>
        <source>The disc image &quot;%1&quot; cannot be emptied: %2</source>
        <translation>Das Datenträgerabbild „%1“ kann nicht geleert werden: %2</translation>
    </message>
</context>
<context>
    <name>IsoburnErase</name>
    <message>
        <source>The erase was cancelled; the disc was not touched.</source>
        <translation>Das Löschen wurde abgebrochen; der Datenträger blieb unberührt.</translation>
    </message>
    <message>
        <source>There is no disc in the burner.</source>
        <translation>Im Brenner liegt kein Datenträger.</translation>
    </message>
    <message>
        <source>The disc cannot be erased.</source>
        <translation>Der Datenträger kann nicht gelöscht werden.</translation>
    </message>
    <message>
        <source>The disc could not be erased.</source>
        <translation>Der Datenträger konnte nicht gelöscht werden.</translation>
    </message>
</context>
<context>
    <name>LoadingSheet</name>
    <message>
        <source>Loading Data...</source>
        <translation>Daten werden geladen...</translation>
    </message>
    <message>
        <source>Loading</source>
        <translation>Laden</translation>
    </message>
</context>
<context>
    <name>Menu</name>
    <message>
        <source>&amp;Backup iPhoto Images...</source>
        <translation>iPhoto-Bilder &amp;sichern...</translation>
    </message>
    <message>
        <source>&amp;Disc Contents...</source>
        <translation>&amp;Datenträgerinhalt...</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Neu</translation>
    </message>
    <message>
        <source>&amp;Add to Burn List...</source>
        <translation>Zur Brennliste &amp;hinzufügen...</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>Schl&amp;ießen</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>&amp;Alles auswählen</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>Aus&amp;schneiden</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Einfügen</translation>
    </message>
    <message>
        <source>C&amp;lear</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>&amp;About Kestrow...</source>
        <translation>&amp;Über Kestrow...</translation>
    </message>
    <message>
        <source>Kestrow &amp;Homepage</source>
        <translation>Kestrow-&amp;Homepage</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
</context>
<context>
    <name>MonthCalendar</name>
    <message>
        <source>Year</source>
        <translation>Jahr</translation>
    </message>
    <message>
        <source>Days</source>
        <translation>Tage</translation>
    </message>
    <message>
        <source>Previous Month</source>
        <translation>Voriger Monat</translation>
    </message>
    <message>
        <source>Next Month</source>
        <translation>Nächster Monat</translation>
    </message>
</context>
<context>
    <name>UdisksUnmounter</name>
    <message>
        <source>The disc in %1 is mounted, and udisks2, which unmounts discs for Kestrow, is not available. Eject it from the file manager, or run: umount %1</source>
        <translation>Der Datenträger in %1 ist eingehängt, und udisks2, das für Kestrow Datenträger aushängt, ist nicht verfügbar. Werfen Sie ihn im Dateimanager aus oder führen Sie aus: umount %1</translation>
    </message>
    <message>
        <source>The disc in %1 is mounted and the system refused to unmount it: %2 Eject it from the file manager, or run: udisksctl unmount -b %1</source>
        <translation>Der Datenträger in %1 ist eingehängt, und das System hat das Aushängen verweigert: %2 Werfen Sie ihn im Dateimanager aus oder führen Sie aus: udisksctl unmount -b %1</translation>
    </message>
    <message>
        <source>The disc in %1 is mounted; waiting for it to be unmounted.</source>
        <translation>Der Datenträger in %1 ist eingehängt; es wird gewartet, bis er ausgehängt ist.</translation>
    </message>
</context>
<context>
    <name>VolumeNamePopup</name>
    <message>
        <source>Reset volume count for this name.</source>
        <translation>Zähler für diesen Namen zurücksetzen.</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
</context>
<context>
    <name>WarningDialog</name>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Caution</source>
        <translation>Achtung</translation>
    </message>
    <message>
        <source>Label:</source>
        <translation>Beschriftung:</translation>
    </message>
    <message>
        <source>Don&apos;t show this again</source>
        <translation>Nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>Do It</source>
        <translation>Ausführen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Names</source>
        <translation>Namen</translation>
    </message>
</context>
<context>
    <name>Window1</name>
    <message>
        <source>Kestrow 4</source>
        <translation>Kestrow 4</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keiner</translation>
    </message>
    <message>
        <source>Select Burner:</source>
        <translation>Brenner:</translation>
    </message>
    <message>
        <source>Volume Name</source>
        <translation>Volumename</translation>
    </message>
    <message>
        <source>Disc</source>
        <translation>Datenträger</translation>
    </message>
    <message>
        <source>?</source>
        <translation>?</translation>
    </message>
    <message>
        <source>Burner Information</source>
        <translation>Brennerinformationen</translation>
    </message>
    <message>
        <source>Eject</source>
        <translation>Auswerfen</translation>
    </message>
    <message>
        <source>Erase</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Burn</source>
        <translation>Brennen</translation>
    </message>
    <message>
        <source>Volume Name:</source>
        <translation>Volumename:</translation>
    </message>
    <message>
        <source>Burn List</source>
        <translation>Brennliste</translation>
    </message>
    <message>
        <source>Total:</source>
        <translation>Gesamt:</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keiner</translation>
    </message>
    <message>
        <source>Finding</source>
        <translation>Suche</translation>
    </message>
    <message>
        <source>Drives</source>
        <translation>Laufwerke</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Durchsuche</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Burning</source>
        <translation>Brennt</translation>
    </message>
    <message>
        <source>No Access</source>
        <translation>Kein Zugriff</translation>
    </message>
    <message>
        <source>in use</source>
        <translation>belegt</translation>
    </message>
    <message>
        <source>In Use</source>
        <translation>Belegt</translation>
    </message>
    <message>
        <source>Damaged</source>
        <translation>Beschädigt</translation>
    </message>
    <message>
        <source>Not</source>
        <translation>Nicht</translation>
    </message>
    <message>
        <source>Writable</source>
        <translation>beschreibbar</translation>
    </message>
    <message numerus="yes">
        <source>%n sessions</source>
        <translation>
            <numerusform>%n Sitzung</numerusform>
            <numerusform>%n Sitzungen</numerusform>
        </translation>
    </message>
    <message>
        <source>No Disk</source>
        <translation>Kein Medium</translation>
    </message>
    <message>
        <source>Free</source>
        <translation>frei</translation>
    </message>
    <message>
        <source>DVD&apos;s Not</source>
        <translation>Noch keine</translation>
    </message>
    <message>
        <source>Supported Yet</source>
        <translation>DVDs</translation>
    </message>
    <message>
        <source>You are trying to burn more data to this disk that it reports as being available. Most disks will &quot;overburn&quot; a few meg more than they show available. Kestrow can attempt an overburn but if it runs out of space you will be left with a useless disk. You can choose to do this burn, or cancel to remove some files from the list and try again.</source>
        <translation>Sie wollen mehr Daten auf diesen Datenträger brennen, als er nach eigener Angabe Platz bietet. Die meisten Datenträger lassen sich um einige MB „überbrennen“. Kestrow kann das Überbrennen versuchen, reicht der Platz aber nicht, ist der Datenträger danach unbrauchbar. Sie können trotzdem brennen oder abbrechen, einige Dateien aus der Liste entfernen und es erneut versuchen.</translation>
    </message>
    <message>
        <source>Erasing this disk will erase ALL sessions and ALL data on it. Are you sure you want to erase this disk?</source>
        <translation>Beim Löschen dieses Datenträgers werden ALLE Sitzungen und ALLE Daten darauf gelöscht. Möchten Sie diesen Datenträger wirklich löschen?</translation>
    </message>
    <message>
        <source>Preparing Data...</source>
        <translation>Daten werden vorbereitet...</translation>
    </message>
    <message>
        <source>Formatting...</source>
        <translation>Wird formatiert...</translation>
    </message>
    <message>
        <source>Opening Session...</source>
        <translation>Sitzung wird geöffnet...</translation>
    </message>
    <message>
        <source>Opening Track...</source>
        <translation>Track wird geöffnet...</translation>
    </message>
    <message>
        <source>Writing data...</source>
        <translation>Daten werden geschrieben...</translation>
    </message>
    <message>
        <source>Closing Track...</source>
        <translation>Track wird geschlossen...</translation>
    </message>
    <message>
        <source>Closing Session...</source>
        <translation>Sitzung wird geschlossen...</translation>
    </message>
    <message>
        <source>FInishing...</source>
        <translation>Wird abgeschlossen...</translation>
    </message>
    <message>
        <source>Verifying...</source>
        <translation>Wird überprüft...</translation>
    </message>
    <message>
        <source>DONE!</source>
        <translation>FERTIG!</translation>
    </message>
    <message>
        <source>The burner was disconnected.</source>
        <translation>Die Verbindung zum Brenner wurde getrennt.</translation>
    </message>
    <message>
        <source>Waiting for the disk to unmount...</source>
        <translation>Datenträger wird ausgehängt...</translation>
    </message>
    <message>
        <source>Begin Erase...</source>
        <translation>Löschen beginnt...</translation>
    </message>
    <message>
        <source>oops, no device selected to erase.</source>
        <translation>Hoppla, kein Gerät zum Löschen gewählt.</translation>
    </message>
    <message>
        <source>You are about to burn a double-layer DVD-R. Such a disc is written and closed in one go, so this is the only session you will be able to burn to this disk. Click OK to continue or Cancel to go back.</source>
        <translation>Sie sind dabei, eine zweischichtige DVD-R zu brennen. Eine solche DVD wird in einem Durchgang beschrieben und abgeschlossen, daher ist dies die einzige Sitzung, die Sie auf diesen Datenträger brennen können. Klicken Sie auf „OK“, um fortzufahren, oder auf „Abbrechen“, um zurückzugehen.</translation>
    </message>
    <message>
        <source>You are about to burn a DVD that this burner can only write in one go (it cannot write this disc in incremental streaming), so this is the only session you will be able to burn to this disk. Click OK to continue or Cancel to go back.</source>
        <translation>Sie sind dabei, eine DVD zu brennen, die dieser Brenner nur in einem Durchgang beschreiben kann (er beherrscht für diese DVD kein inkrementelles Schreiben), daher ist dies die einzige Sitzung, die Sie auf diesen Datenträger brennen können. Klicken Sie auf „OK“, um fortzufahren, oder auf „Abbrechen“, um zurückzugehen.</translation>
    </message>
    <message>
        <source>You are about to burn a disc that this burner cannot leave open for more sessions, so this is the only session you will be able to burn to this disk. Click OK to continue or Cancel to go back.</source>
        <translation>Sie sind dabei, einen Datenträger zu brennen, den dieser Brenner nicht für weitere Sitzungen offen lassen kann, daher ist dies die einzige Sitzung, die Sie auf diesen Datenträger brennen können. Klicken Sie auf „OK“, um fortzufahren, oder auf „Abbrechen“, um zurückzugehen.</translation>
    </message>
</context>
<context>
    <name>XMLModule</name>
    <message>
        <source>Kestrow starts with the settings it could read.</source>
        <translation>Kestrow startet mit den Einstellungen, die es lesen konnte.</translation>
    </message>
    <message>
        <source>Kestrow starts with its default settings.</source>
        <translation>Kestrow startet mit den Standardeinstellungen.</translation>
    </message>
    <message>
        <source>The file has been kept as “%1”. </source>
        <translation>Die Datei wurde als „%1“ aufbewahrt. </translation>
    </message>
    <message>
        <source>The file could not be kept as “%1”, so it is left as it is and the settings of this session will not be saved. </source>
        <translation>Die Datei konnte nicht als „%1“ aufbewahrt werden; sie bleibt daher unverändert, und die Einstellungen dieser Sitzung werden nicht gespeichert. </translation>
    </message>
</context>
</TS>
