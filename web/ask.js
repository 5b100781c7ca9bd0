// A modal question: true for its yes button; its no button and Escape
// answer no.  The no button has the focus, so Enter goes ahead by no
// accident.
export function ask(dlg, yes, no) {
  return new Promise((resolve) => {
    const done = (answer) => { dlg.close(); resolve(answer); };
    yes.onclick = () => done(true);
    no.onclick = () => done(false);
    dlg.oncancel = (e) => { e.preventDefault(); done(false); };
    dlg.showModal();
    no.focus();
  });
}
