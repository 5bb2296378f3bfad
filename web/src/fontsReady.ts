// The faces of the first screens (terms, boot, sign-in). Mounting waits for them so the first
// frame is not drawn in a fallback face, but never longer than the limit: a face that does not
// arrive only means that frame uses the fallback, as it would without the wait.
export const FIRST_FACES = ['700 1em "Pixelify Sans"', '400 1em Archivo', '600 1em Archivo', '400 1em Silkscreen']

export function fontsReady(fonts: Pick<FontFaceSet, 'load'>, faces: readonly string[], limit: number): Promise<unknown> {
  return Promise.race([Promise.all(faces.map((f) => fonts.load(f))).catch(() => {}), new Promise((r) => setTimeout(r, limit))])
}
