export interface AboutDialogProps {
  onClose: () => void;
}

// The version query and the box's texts are built with a later change; the box
// already opens and closes as it will.
export function AboutDialog({ onClose }: AboutDialogProps) {
  return (
    <div className="about-overlay" onClick={onClose}>
      <div className="about-dialog" role="dialog" aria-label="About Quillane" onClick={(e) => e.stopPropagation()}>
        <div className="about-header">
          <img className="about-icon" src="/app-icon-ql.png" alt="Quillane Icon" />
          <h2>Quillane</h2>
          <p className="version">Version ...</p>
        </div>
        <div className="about-content" />
        <div className="about-footer">
          <button type="button" className="btn-close" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    </div>
  );
}
