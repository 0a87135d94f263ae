#!/usr/bin/env bash
# The test printer: a CUPS queue on the cups-pdf backend, so every job lands as a
# PDF file named after its job title in $KINEMO_PDF_DIR (default /var/spool/cups-pdf/kinemo).
#   test-printer.sh start   start cupsd if needed and make "KinemoTestPDF" the default queue
#   test-printer.sh dir     print the folder where the PDF files land
#   test-printer.sh stop    remove the queue
#   test-printer.sh add NAME     add a further queue NAME, for tests that need printers to come and go
#                                while the program runs; it takes jobs and keeps them waiting (stopped),
#                                so "lpstat -o NAME" shows what reached it and no PDF file is written
#   test-printer.sh remove NAME  remove queue NAME
set -euo pipefail
queue="KinemoTestPDF"
pdf_dir="${KINEMO_PDF_DIR:-/var/spool/cups-pdf/kinemo}"

cupsd_running() { lpstat -r 2>/dev/null | grep -q "is running"; }

start() {
    # Print tests run in parallel and each makes sure of the queue: one at a time, or several would each
    # find no scheduler and start one, and jobs sent over the socket of one would be asked for at another.
    exec 9>"${TMPDIR:-/tmp}/kinemo-test-printer.lock"
    flock 9
    mkdir -p "$pdf_dir"
    chmod 0777 "$pdf_dir"
    # cups-pdf: output folder for every user, and files named after the job title alone.
    local conf=/etc/cups/cups-pdf.conf
    if [ -f "$conf" ]; then
        sed -i -E "s|^#?Out .*|Out $pdf_dir|; s|^#?AnonDirName .*|AnonDirName $pdf_dir|; s|^#?Label .*|Label 0|; s|^#?TitlePref .*|TitlePref 1|; s|^#?UserUMask .*|UserUMask 0000|" "$conf"
    fi
    if ! cupsd_running; then
        if command -v systemctl >/dev/null 2>&1 && systemctl is-system-running >/dev/null 2>&1; then
            systemctl start cups
        else
            /usr/sbin/cupsd
        fi
        for _ in $(seq 50); do cupsd_running && break; sleep 0.2; done
    fi
    cupsd_running || { echo "CUPS scheduler did not start" >&2; exit 1; }
    add_queue "$queue"
    lpadmin -d "$queue"
    echo "Test printer '$queue' is ready; jobs land in $pdf_dir"
}

add_queue() {
    if ! lpstat -p "$1" >/dev/null 2>&1; then
        local ppd
        ppd=$(lpinfo -m 2>/dev/null | awk '/CUPS-PDF/ {print $1; exit}')
        # The drivers' deprecation notice is no error.
        lpadmin -p "$1" -E -v cups-pdf:/ -m "${ppd:-lsb/usr/cups-pdf/CUPS-PDF_opt.ppd}" 2>/dev/null
    fi
    cupsenable "$1" 2>/dev/null || true
    cupsaccept "$1" 2>/dev/null || true
}

queue_name() {
    [[ "${1:-}" =~ ^[A-Za-z0-9_-]+$ ]] || { echo "usage: $0 add|remove NAME (letters, digits, _ and -)" >&2; exit 2; }
}

case "${1:-start}" in
    start) start ;;
    dir) echo "$pdf_dir" ;;
    stop) lpadmin -x "$queue" 2>/dev/null || true ;;
    add) queue_name "${2:-}"; add_queue "$2"; cupsdisable "$2" ;;
    remove) queue_name "${2:-}"; lpadmin -x "$2" 2>/dev/null || true ;;
    *) echo "usage: $0 start|dir|stop|add NAME|remove NAME" >&2; exit 2 ;;
esac
