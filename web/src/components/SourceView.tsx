export interface SourceViewProps {
  /** The document's text, shown as it is: never parsed as markup. */
  text: string;
}

/** A document's text as read from disk, in the source view's block. */
export function SourceView({ text }: SourceViewProps) {
  return (
    <pre className="markdown-source">
      <code>{text}</code>
    </pre>
  );
}
