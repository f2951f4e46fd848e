"""Printing the panel: window.print() from the panel's page and Ctrl+P in the window open the
desktop's print dialog (GTK's, with its "Print to File" printer; the test's CUPS server is
nowhere), and the page printed to a PDF file shows the panel. A frame's print() opens nothing."""

import re
import subprocess

from covers import activate
from harness import (ALLOWED_PORT, SHOTS, STEP_TIMEOUT, E2ECase, Pixels, wait_until,
                     window_info)

PANEL = f"http://127.0.0.1:{ALLOWED_PORT}"
DIALOG_TITLE = "Print"
BRAND_BLUE = (0x07, 0x6E, 0xFF)
WHITE = (0xFF, 0xFF, 0xFF)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=10)


def dialogs(pid):
    out = xdotool("search", "--all", "--onlyvisible", "--pid", str(pid), "--name",
                  f"^{DIALOG_TITLE}$").stdout
    return [int(w) for w in out.split()]


def pdf_pages(path):
    info = subprocess.run(["pdfinfo", str(path)], capture_output=True, text=True, timeout=30)
    found = re.search(r"^Pages:\s+(\d+)", info.stdout, re.M)
    return int(found.group(1)) if found else 0


class PrintTest(E2ECase):

    def setUp(self):
        super().setUp()
        # Where the print dialog puts its file: the user's documents folder.
        self.documents = self.dirs["home"] / "Documents"
        self.documents.mkdir()
        (self.dirs["config"] / "user-dirs.dirs").write_text(
            f'XDG_DOCUMENTS_DIR="{self.documents}"\n')

    def wait_dialog(self, program, what):
        return wait_until(lambda: dialogs(program.pid), STEP_TIMEOUT,
                          f"the print dialog after {what}")[0]

    def print_to_file(self, program, dialog, choose_printer):
        """Chooses "Print to File" (the list's only printer) when asked, and prints; returns
        the PDF once it is whole."""
        activate(dialog)
        if choose_printer:
            xdotool("key", "Down")
        xdotool("key", "Return")
        wait_until(lambda: not dialogs(program.pid), STEP_TIMEOUT, "the dialog to close")
        pdf = self.documents / "output.pdf"
        wait_until(lambda: pdf.exists() and pdf_pages(pdf) > 0, STEP_TIMEOUT,
                   f"a whole PDF file at {pdf}")
        return pdf

    def assertPanelPrinted(self, pdf, name):
        """The first page, as PNG in the shots folder: the panel's cards (white on its pale
        background) and its brand-blue buttons."""
        SHOTS.mkdir(parents=True, exist_ok=True)
        subprocess.run(["pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile",
                        str(pdf), str(SHOTS / name)], check=True, timeout=60)
        png = SHOTS / f"{name}.png"
        width, height = map(int, subprocess.run(
            ["identify", "-format", "%w %h", str(png)], capture_output=True, text=True,
            timeout=30, check=True).stdout.split())
        page = Pixels.from_png(png, 0, 0, width, height)
        self.assertGreater(page.share(BRAND_BLUE, tolerance=20), 0.005, png)
        self.assertGreater(page.share(WHITE), 0.2, png)
        title = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True,
                               timeout=30).stdout
        self.assertIn("Brenvale demo panel", title)

    def test_window_print_and_ctrl_p_print_the_panel_and_a_frame_prints_nothing(self):
        other = self.start_panel(name="other")
        panel = self.start_panel(ALLOWED_PORT, frames=[other.origin + "/frame.html"])
        program = self.start_program(env=self.env(PANEL, G_MESSAGES_DEBUG="brenvale"))
        load = self.wait_panel_load(panel)
        wid = self.wait_viewable(program)
        panel.wait_kind("painted", page=load["page"])

        with self.subTest("window.print() from the panel"):
            result = panel.command("print", page=load["page"])
            self.assertEqual((result["outcome"], result["value"]), ("resolved", "asked"))
            dialog = self.wait_dialog(program, "window.print()")
            # The page's script went on while the dialog is open.
            self.assertEqual(panel.command("facts", page=load["page"])["outcome"], "resolved")
            pdf = self.print_to_file(program, dialog, choose_printer=True)
            self.assertPanelPrinted(pdf, "printed-panel")
            pdf.unlink()

        with self.subTest("Ctrl+P, the printer chosen last time already chosen"):
            activate(wid)
            xdotool("key", "ctrl+p")
            dialog = self.wait_dialog(program, "Ctrl+P")
            info = window_info(dialog)
            self.assertEqual(info["map_state"], "IsViewable")
            pdf = self.print_to_file(program, dialog, choose_printer=False)
            self.assertPanelPrinted(pdf, "printed-panel-ctrl-p")

        with self.subTest("a frame of another origin"):
            frame = other.wait_kind("load", role="frame")
            result = other.command("print", role="frame", page=frame["page"])
            self.assertEqual(result["outcome"], "resolved")
            wait_until(lambda: "print: refused" in program.stdout_path.read_text(errors="replace"),
                       STEP_TIMEOUT, "the program to refuse the frame's print request")
            self.assertEqual(dialogs(program.pid), [])
        self.assertTrue(program.running())
