#!/bin/sh
# Made le-chat.doc and note.doc once from the RTF files beside them with
# LibreOffice Writer (headless), so that the Word converter is tested on real
# Word 97 files. note.doc is a one-line document, smaller than antiword reads.
# LibreOffice is not a dependency of the project: run this by hand only to
# remake the files.
set -eu
cd "$(dirname "$0")"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
soffice -env:UserInstallation="file://$profile" --headless --convert-to doc:"MS Word 97" --outdir . le-chat.rtf note.rtf
