// The page's elements by id.
export const $ = (id) => document.getElementById(id);

// Scrolls el into view (block: as scrollIntoView takes it) when any of it
// is outside the window; an element already in view stays where it is.
export function bringIntoView(el, block = "nearest") {
  const box = el.getBoundingClientRect();
  if (box.top < 0 || box.bottom > window.innerHeight) el.scrollIntoView({block});
}
